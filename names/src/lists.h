// The lists compiled into the tool, each as pieces of text, one name a line.
#pragma once

#include <span>
#include <string_view>

namespace k4::known_lists {
const std::span<const std::string_view> SurnamesPieces();
const std::span<const std::string_view> GivenPieces();
const std::span<const std::string_view> PlacesPieces();
}  // namespace k4::known_lists
