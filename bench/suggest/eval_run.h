// similar run on an evaluation database as the tool runs it: the files
// built, the programs' census taken, the groups found.
#pragma once

#include <string>
#include <vector>

#include "eval_data.h"
#include "names/known_names.h"

namespace k4::eval {

// One variant shown beside its target, by name numbers.
struct Shown {
  int variant, target;
  std::string kind;  // similar's kind word
  bool preTicked;    // ticked when the review opens
  bool active;       // an active row of --format edits
  std::string why;   // the evidence similar gives
};

std::vector<Shown> RunSimilar(const EvalDatabase& db, const KnownNames& known);

// The names some live record uses.
std::vector<int> UsedNames(const EvalDatabase& db);

// How the rules judge two names of a database, in a line, for tuning.
std::string Explain(const EvalDatabase& db, const KnownNames& known, int a, int b);

}  // namespace k4::eval
