// kestrl4-suggest-eval: how far similar's suggestions can be trusted, on
// names no one here wrote. Databases of real names (the known-name lists:
// census surnames and given names, GeoNames places) used in the slots of
// their kind, with slips of the pen put in at known places (1-3 uses each,
// beside their originals with theirs) and real names that look alike
// beside each other. For similar and for standard measures on the same
// names it prints the share of suggestions that are right (the two names
// are one) and the share of slips found (paired with their name), overall,
// by kind of slip and by length, and for each measure the share right at
// the share of slips similar finds (its pairs taken best first).
//
// The names are split in two halves by a hash: the rules were tuned on the
// first ("tuning") and are reported on the second ("report"). The known
// names similar consults leave out a tenth of the names in each list, so
// that the originals are not all known, as in a real family file.
//
//   kestrl4-suggest-eval [DATABASES]   (default 12 per half)
//
// before.txt beside this file is its output for the rules of one edit and
// one Soundex code that came before the evidence was weighed, after.txt for
// the rules as built; KESTRL4_EVAL_TELL=1 lists the tuning half's wrong
// suggestions and missed slips with how the rules judged them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "baselines.h"
#include "eval_data.h"
#include "eval_run.h"
#include "kestrl4/fnv.h"
#include "kestrl4/similar_rules.h"
#include "names/known_names.h"

namespace k4::eval {
namespace {

std::vector<std::string> ReadList(const std::string& file) {
  std::ifstream in(std::string(KESTRL4_NAMES_DIR) + "/" + file);
  if (!in) {
    std::fprintf(stderr, "kestrl4-suggest-eval: cannot read %s\n", file.c_str());
    std::exit(1);
  }
  std::vector<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') names.push_back(line);
  }
  return names;
}

struct Tally {
  long pairs = 0, right = 0;
  long preTicked = 0, preTickedRight = 0, active = 0, activeRight = 0;
  long slips[kSlipKinds] = {}, foundByKind[kSlipKinds] = {};
  long slipsByLength[3] = {}, foundByLength[3] = {};
  long slipsAll = 0, found = 0;
  std::map<std::string, std::pair<long, long>> byReason;  // similar's kind: pairs, right
};

double Share(long part, long whole) { return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole); }

// A baseline's pair for the ranking: its scores and truth.
struct Ranked {
  double jw;
  int dl;
  bool soundex, nysiis, right;
  int db, slip;  // the slip it finds (a name number), or 0
};

struct Method {
  std::string name;
  std::function<bool(const Ranked&)> holds;
  std::function<bool(const Ranked&, const Ranked&)> better;  // for the ranking
  Tally tally;
};

void Count(Tally& t, const EvalDatabase& db, const std::vector<std::pair<int, int>>& pairsFound,
           const std::set<int>& foundSlips) {
  (void)pairsFound;
  for (std::size_t n = 0; n < db.names.size(); ++n) {
    const EvalName& name = db.names[n];
    if (name.slip == Slip::kNone) continue;
    const int k = static_cast<int>(name.slip);
    ++t.slips[k];
    ++t.slipsByLength[name.lengthClass];
    ++t.slipsAll;
    if (foundSlips.count(static_cast<int>(n) + 1) == 0) continue;
    ++t.foundByKind[k];
    ++t.foundByLength[name.lengthClass];
    ++t.found;
  }
}

void PrintTables(const char* half, const Tally& similar, std::vector<Method>& methods, const std::vector<Ranked>& ranked) {
  std::printf("\n== %s half: %ld slips\n", half, similar.slipsAll);
  std::printf("%-22s %8s %8s %9s %14s\n", "measure", "right%", "found%", "pairs", "right%@found");
  std::printf("%-22s %8.1f %8.1f %9ld %14s\n", "similar", Share(similar.right, similar.pairs),
              Share(similar.found, similar.slipsAll), similar.pairs, "");
  for (Method& m : methods) {
    // The measure's pairs best first, until they find as many slips as similar.
    std::vector<const Ranked*> order;
    for (const Ranked& r : ranked) {
      if (m.holds(r)) order.push_back(&r);
    }
    std::sort(order.begin(), order.end(), [&](const Ranked* a, const Ranked* b) { return m.better(*a, *b); });
    std::set<std::pair<int, int>> found;
    long taken = 0, right = 0;
    for (const Ranked* r : order) {
      if (static_cast<long>(found.size()) >= similar.found) break;
      ++taken;
      if (r->right) ++right;
      if (r->slip != 0) found.insert({r->db, r->slip});
    }
    std::string at = static_cast<long>(found.size()) >= similar.found ? std::to_string(Share(right, taken)).substr(0, 5)
                                                                    : "never";
    std::printf("%-22s %8.1f %8.1f %9ld %14s\n", m.name.c_str(), Share(m.tally.right, m.tally.pairs),
                Share(m.tally.found, m.tally.slipsAll), m.tally.pairs, at.c_str());
  }
  std::printf("similar: pre-ticked %ld, %.1f%% right; active edit rows %ld, %.1f%% right\n", similar.preTicked,
              Share(similar.preTickedRight, similar.preTicked), similar.active, Share(similar.activeRight, similar.active));
  std::printf("similar by its kind of suggestion:");
  for (const auto& [reason, counts] : similar.byReason) {
    std::printf("  %s %ld (%.0f%% right)", reason.c_str(), counts.first, Share(counts.second, counts.first));
  }
  std::printf("\n\nfound%% by kind of slip:\n%-13s %6s %8s", "kind", "slips", "similar");
  const std::size_t shown = std::min<std::size_t>(methods.size(), 8);
  for (std::size_t m = 0; m < shown; ++m) std::printf(" %8.8s", methods[m].name.c_str());
  std::printf("\n");
  for (int k = 0; k < kSlipKinds; ++k) {
    std::printf("%-13s %6ld %8.1f", SlipWord(static_cast<Slip>(k)), similar.slips[k], Share(similar.foundByKind[k], similar.slips[k]));
    for (std::size_t m = 0; m < shown; ++m) std::printf(" %8.1f", Share(methods[m].tally.foundByKind[k], methods[m].tally.slips[k]));
    std::printf("\n");
  }
  std::printf("found%% by length of the name:\n");
  for (int l = 0; l < 3; ++l) {
    std::printf("%-13s %6ld %8.1f", LengthWord(l), similar.slipsByLength[l], Share(similar.foundByLength[l], similar.slipsByLength[l]));
    for (std::size_t m = 0; m < shown; ++m) std::printf(" %8.1f", Share(methods[m].tally.foundByLength[l], methods[m].tally.slipsByLength[l]));
    std::printf("\n");
  }
}

std::vector<Method> Baselines() {
  const auto byJw = [](const Ranked& a, const Ranked& b) { return a.jw > b.jw; };
  const auto byDl = [](const Ranked& a, const Ranked& b) { return a.dl != b.dl ? a.dl < b.dl : a.jw > b.jw; };
  std::vector<Method> m;
  m.push_back({"Soundex", [](const Ranked& r) { return r.soundex; }, byJw, {}});
  m.push_back({"NYSIIS", [](const Ranked& r) { return r.nysiis; }, byJw, {}});
  for (const double t : {0.90, 0.93, 0.96}) {
    char name[32];
    std::snprintf(name, sizeof name, "Jaro-Winkler>=%.2f", t);
    m.push_back({name, [t](const Ranked& r) { return r.jw >= t; }, byJw, {}});
  }
  m.push_back({"Dam.-Levenshtein<=1", [](const Ranked& r) { return r.dl <= 1; }, byDl, {}});
  m.push_back({"Dam.-Levenshtein<=2", [](const Ranked& r) { return r.dl <= 2; }, byDl, {}});
  return m;
}

}  // namespace
}  // namespace k4::eval

int main(int argc, char** argv) {
  using namespace k4::eval;
  const int databases = argc > 1 ? std::atoi(argv[1]) : 12;
  const std::vector<RealList> lists = {{Role::kSurname, ReadList("surnames.txt")},
                                       {Role::kGiven, ReadList("given.txt")},
                                       {Role::kPlace, ReadList("places.txt")}};
  // The known names similar consults: the lists but a tenth of each.
  k4::KnownNames known;
  const k4::KnownList lists3[] = {k4::kKnownSurname, k4::kKnownGiven, k4::kKnownPlace};
  for (int l = 0; l < 3; ++l) {
    int rank = 0;
    for (const std::string& n : lists[static_cast<std::size_t>(l)].names) {
      ++rank;
      if (k4::Fnv1a("unknown:" + n) % 10 != 0) known.Add(n, lists3[l], l == 2 ? 0 : rank);
    }
  }
  for (const bool tuning : {true, false}) {
    Tally similar;
    std::vector<Method> methods = Baselines();
    std::vector<Ranked> ranked;
    for (int d = 0; d < databases; ++d) {
      const EvalDatabase db = MakeEvalDatabase(lists, tuning, 1000 + static_cast<std::uint64_t>(d) * 7919 + (tuning ? 0 : 1));
      const std::vector<Shown> shown = RunSimilar(db, known);
      // Names of one entity are one name; so are names whose letters are
      // the same (St. Petersburg and St.-Petersburg, Kara-Lynn and Karalynn).
      std::map<std::string, int> byLetters;
      std::vector<int> entities(db.names.size() + 1);
      for (std::size_t n = 0; n < db.names.size(); ++n) {
        std::string l;
        for (const char c : db.names[n].stored) {
          const char u = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
          if (u >= 'A' && u <= 'Z') l += u;
        }
        entities[n + 1] = byLetters.emplace(l, db.names[n].entity).first->second;
      }
      for (std::size_t n = 1; n < entities.size(); ++n) {
        if (db.names[n - 1].slip != Slip::kNone) entities[n] = entities[static_cast<std::size_t>(db.names[n - 1].entity)];
      }
      const auto entity = [&](int n) { return entities[static_cast<std::size_t>(n)]; };
      const auto slipOf = [&](int a, int b) {
        if (entity(a) != entity(b)) return 0;
        if (db.names[static_cast<std::size_t>(a - 1)].slip != Slip::kNone) return a;
        return db.names[static_cast<std::size_t>(b - 1)].slip != Slip::kNone ? b : 0;
      };
      std::set<int> found;
      const bool tell = std::getenv("KESTRL4_EVAL_TELL") != nullptr && tuning;
      for (const Shown& s : shown) {
        const bool right = entity(s.variant) == entity(s.target);
        if (tell && !right) {
          std::printf("wrong %s: %s / %s (%s)\n", s.kind.c_str(), db.names[static_cast<std::size_t>(s.variant - 1)].stored.c_str(),
                      db.names[static_cast<std::size_t>(s.target - 1)].stored.c_str(), s.why.c_str());
        }
        ++similar.pairs;
        similar.right += right;
        similar.preTicked += s.preTicked;
        similar.preTickedRight += s.preTicked && right;
        similar.active += s.active;
        similar.activeRight += s.active && right;
        auto& reason = similar.byReason[s.kind];
        ++reason.first;
        reason.second += right;
        if (right && db.names[static_cast<std::size_t>(s.variant - 1)].slip != Slip::kNone) found.insert(s.variant);
        if (right && db.names[static_cast<std::size_t>(s.target - 1)].slip != Slip::kNone) found.insert(s.target);
      }
      Count(similar, db, {}, found);
      if (tell) {
        for (std::size_t n = 0; n < db.names.size(); ++n) {
          const EvalName& name = db.names[n];
          if (name.slip == Slip::kNone || found.count(static_cast<int>(n) + 1) != 0) continue;
          std::printf("missed %s: %s for %s: %s\n", SlipWord(name.slip), name.stored.c_str(),
                      db.names[static_cast<std::size_t>(name.entity - 1)].stored.c_str(),
                      Explain(db, known, static_cast<int>(n) + 1, name.entity).c_str());
        }
      }
      // The baselines on every two names a record uses, by their letters.
      std::vector<int> live;
      std::vector<std::string> letters(db.names.size() + 1), soundex(db.names.size() + 1), nysiis(db.names.size() + 1);
      for (const int n : UsedNames(db)) {
        live.push_back(n);
        std::string l;
        for (const char c : db.names[static_cast<std::size_t>(n - 1)].stored) {
          const char u = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
          if (u >= 'A' && u <= 'Z') l += u;
        }
        letters[static_cast<std::size_t>(n)] = l;
        soundex[static_cast<std::size_t>(n)] = k4::SoundexCode(l);
        nysiis[static_cast<std::size_t>(n)] = Nysiis(l);
      }
      std::vector<std::set<int>> methodFound(methods.size());
      for (std::size_t i = 0; i < live.size(); ++i) {
        for (std::size_t j = i + 1; j < live.size(); ++j) {
          const int a = live[i], b = live[j];
          const std::string& la = letters[static_cast<std::size_t>(a)];
          const std::string& lb = letters[static_cast<std::size_t>(b)];
          const double jw = JaroWinkler(la, lb);
          const bool sx = !la.empty() && soundex[static_cast<std::size_t>(a)] == soundex[static_cast<std::size_t>(b)];
          const bool ny = !la.empty() && nysiis[static_cast<std::size_t>(a)] == nysiis[static_cast<std::size_t>(b)];
          if (jw < 0.75 && !sx && !ny && std::max(la.size(), lb.size()) > 6) continue;  // no measure holds
          const int dl = OsaDistance(la, lb, 2);
          const Ranked r{jw, dl, sx, ny, entity(a) == entity(b), d, slipOf(a, b)};
          bool any = false;
          for (std::size_t m = 0; m < methods.size(); ++m) {
            if (!methods[m].holds(r)) continue;
            any = true;
            ++methods[m].tally.pairs;
            methods[m].tally.right += r.right;
            if (r.slip != 0) methodFound[m].insert(r.slip);
            // The other of two slips of one name is found too.
            if (r.right && r.slip == a && db.names[static_cast<std::size_t>(b - 1)].slip != Slip::kNone) methodFound[m].insert(b);
          }
          if (any && (jw >= 0.80 || dl <= 2)) ranked.push_back(r);
        }
      }
      for (std::size_t m = 0; m < methods.size(); ++m) Count(methods[m].tally, db, {}, methodFound[m]);
    }
    PrintTables(tuning ? "tuning" : "report", similar, methods, ranked);
  }
  return 0;
}
