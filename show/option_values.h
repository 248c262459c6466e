#pragma once
// Values of the show's options, read strictly: decimal digits only, no sign, no spaces, no
// overflow. Each returns nothing for text it does not accept.

#include <optional>
#include <string_view>

#include "core/render_size.h"

namespace show {

// A decimal whole number from 0 to highest.
std::optional<int> readWholeNumber(std::string_view text, int highest);

// WIDTHxHEIGHT, each side a whole number from smallest to largest.
std::optional<core::RenderSize> readSize(std::string_view text, core::RenderSize smallest,
                                         core::RenderSize largest);

}  // namespace show
