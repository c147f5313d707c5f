// kestrl4 list: every name with its number, stored and shown text and its
// uses, as aligned text, CSV or JSON.
#include "kestrl4/list.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <numeric>

#include "kestrl4/csv.h"
#include "ordering/ordering.h"
#include "platform/cp437.h"
#include "kestrl4/report_text.h"
#include "kestrl4/text_file.h"

namespace k4 {
namespace {

// The rows in the order asked for: as the browser lists them, by uses (most
// first, then as the browser lists them), or by number.
std::vector<const NameRow*> OrderRows(const Snapshot& snapshot, const std::string& order) {
  // The rows are pointers into snapshot.names, so the snapshot must outlive the list and stay
  // unchanged while it is in use. Any order other than "number" or "count" gives key order.
  if (order == "number") {
    std::vector<const NameRow*> rows;
    for (const NameRow& row : snapshot.names) rows.push_back(&row);
    return rows;
  }
  std::vector<const NameRow*> rows = InKeyOrder(snapshot);
  if (order == "count") {
    // The sort must be stable to keep key order among equal counts: A with 2 uses, B with 5 and C
    // with 5 come out as B, C, A.
    std::stable_sort(rows.begin(), rows.end(), [](const NameRow* a, const NameRow* b) { return a->uses() > b->uses(); });
  }
  return rows;
}

std::string TextList(const std::vector<const NameRow*>& rows) {
  std::string out = "Number  Stored             Capitalised          Uses  Indiv   Marr\n";
  // An estimate to save reallocation: the columns below add up to 65, and a line feed makes 66. A
  // longer row still fits, as the string grows.
  out.reserve(rows.size() * 72 + out.size());
  for (const NameRow* row : rows) {
    // The widths here and the spacing of the heading above belong together; change one and the
    // other must follow.
    AppendRightAligned(out, row->number, 6);
    out += "  ";
    AppendPaddedName(out, row->stored, 19);
    AppendPaddedName(out, row->shown, 17);
    AppendRightAligned(out, row->uses(), 7);
    AppendRightAligned(out, row->split.individualUses, 7);
    AppendRightAligned(out, row->split.marriageUses, 7);
    out += '\n';
  }
  return out;
}

std::string CsvList(const std::vector<const NameRow*>& rows) {
  std::string out = "number,stored,capitalised,uses,individual_uses,marriage_uses\r\n";
  for (const NameRow* row : rows) {
    // Texts are converted to UTF-8 first and quoted afterwards. The number columns hold nothing
    // that needs quoting.
    out += std::to_string(row->number) + "," + CsvField(Cp437ToUtf8(row->stored)) + "," +
           CsvField(Cp437ToUtf8(row->shown)) + "," + std::to_string(row->uses()) + "," +
           std::to_string(row->split.individualUses) + "," + std::to_string(row->split.marriageUses) + "\r\n";
  }
  return out;
}

std::string JsonList(const std::vector<const NameRow*>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const NameRow& row = *rows[i];
    const nlohmann::ordered_json object = {{"number", row.number},
                                           {"stored", Cp437ToUtf8(row.stored)},
                                           {"capitalised", Cp437ToUtf8(row.shown)},
                                           {"uses", row.uses()},
                                           {"individual_uses", row.split.individualUses},
                                           {"marriage_uses", row.split.marriageUses}};
    // The array is put together by hand so that each object stays on its own line; dump without an
    // indent writes no line breaks.
    out += i == 0 ? "\n  " : ",\n  ";
    out += object.dump();
  }
  // An empty list closes straight away and reads [] on one line.
  out += rows.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace

// An unknown format falls through to the aligned text.
std::string ListNames(const Snapshot& snapshot, const std::string& format, const std::string& order) {
  const std::vector<const NameRow*> rows = OrderRows(snapshot, order);
  if (format == "json") return JsonList(rows);
  if (format == "csv") return CsvList(rows);
  return TextList(rows);
}

}  // namespace k4
