// A small database whose every record is known, for the tests of kestrl4
// uses as a report and as a command.
#pragma once

#include <cstdint>
#include <map>

#include "dbfiles/records.h"
#include "testkit/testkit.h"

namespace k4::usestest {

inline testkit::IndividualSpec Person(std::map<int, std::int16_t> slots, char status = ' ') {
  return {.slots = std::move(slots), .status = status};
}
inline testkit::MarriageSpec Couple(std::map<int, std::int16_t> slots, char status = ' ') {
  return {.slots = std::move(slots), .status = status};
}

// Names: 1 SMITH, 2 JOHN, 3 LONDON, 4 MARY, 5 PARIS, 6 UNUSED, 7 JONES,
// 8 smith (shown as Smith too), 9 KÜLN (Ü is CP437 byte 0x9A, which
// capitalisation leaves alone).
inline testkit::DatabaseSpec KnownDatabase() {
  testkit::DatabaseSpec db;
  db.names = {"SMITH", "JOHN", "LONDON", "MARY", "PARIS", "UNUSED", "JONES", "smith", "K\x9aLN"};
  db.individuals = {
      Person({{1, 1}, {2, 2}, {6, 3}}),
      Person({{1, 1}, {2, 4}, {7, 1}}),          // Smith in two slots
      Person({{1, 1}, {2, 2}}, 'D'),              // deleted
      Person({{1, 7}, {2, 4}, {6, 3}, {10, 5}, {24, 9}}),
      Person({{1, 1}, {3, 99}, {4, -2}}, 'd'),   // live; 99 and -2 are no names
      Person({{1, 1}}),                           // the file ends 2 bytes into it
  };
  db.individualFile.cutTo = 6 * kIndividualRecordLength + 2;
  db.marriages = {
      Couple({{1, 3}, {5, 5}}),
      Couple({{2, 8}, {3, 9}}),
      Couple({{1, 1}, {2, 8}}, 'D'),
      Couple({{1, 1}}),  // beyond the header's count
  };
  db.marriageFile.countText = "3";
  return db;
}

}  // namespace k4::usestest
