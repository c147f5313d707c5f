// A small database whose groups follow from the rules of similar, for the
// tests of the review:
//   group 1: Edinburgh (#1, 4 uses) with edinburgh (#2, same text but for
//            case), Edin Burgh (#3, spacing) and Edinbrugh (#4, spelling:
//            two letters swapped);
//   group 2: Alexander (#5, 5 uses) with Alexnader (#6, spelling, 1 use: a
//            slip is rare beside the name meant);
//   Smith (#7), the surname of everyone, like nothing.
// Every name is used in one kind of slot (places in 6, given names in 2),
// as a slip of the pen would be.
#pragma once

#include <map>

#include "kestrl4/apply.h"
#include "kestrl4/similar.h"
#include "kestrl4/snapshot.h"
#include "testkit/testkit.h"

namespace k4::reviewtest {

inline testkit::IndividualSpec Person(std::map<int, std::int16_t> slots) { return {.slots = std::move(slots)}; }

inline DatabaseFiles FilesOf(const testkit::DatabaseSpec& db) {
  const testkit::DatabaseBytes bytes = testkit::BuildDatabaseBytes(db);
  return {bytes.names, bytes.individuals, bytes.marriages};
}

inline testkit::DatabaseSpec SmallDatabaseSpec() {
  testkit::DatabaseSpec db;
  db.names = {"EDINBURGH", "edinburgh", "EDIN BURGH", "EDINBRUGH", "ALEXANDER", "ALEXNADER", "SMITH"};
  db.individuals = {
      Person({{1, 7}, {2, 5}, {6, 1}}), Person({{1, 7}, {2, 5}, {6, 1}}), Person({{1, 7}, {2, 5}, {6, 1}}),
      Person({{1, 7}, {2, 6}, {6, 1}}), Person({{1, 7}, {2, 5}, {6, 2}}), Person({{1, 7}, {2, 5}, {6, 3}}),
      Person({{1, 7}, {6, 4}}),
  };
  return db;
}
inline DatabaseFiles SmallDatabase() { return FilesOf(SmallDatabaseSpec()); }

// A group of one place written by many hands: KENT and eight copies of
// it, each carried by three people, more than a window shows.
inline DatabaseFiles LongGroupDatabase() {
  testkit::DatabaseSpec db;
  db.names = {"KENT", "Kent", "kent", "KENT", "Kent", "kent", "KENT", "Kent", "kent", "SMITH"};
  for (std::int16_t name = 1; name <= 9; ++name) {
    for (int k = 0; k < (name == 1 ? 5 : 3); ++k) db.individuals.push_back(Person({{1, 10}, {6, name}}));
  }
  return FilesOf(db);
}

}  // namespace k4::reviewtest
