// The end of a review: what the decisions come to, the dry run of their
// edits, and the choice of what to do with them.
#pragma once

#include <optional>

#include "review/screen.h"

namespace k4 {

// None: back to the review.
std::optional<ReviewEnd> RunFinishScreen(Machine& m, ReviewScreenContext& ctx);

}  // namespace k4
