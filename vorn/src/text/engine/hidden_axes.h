#pragma once
// Values of a variable font's hidden axes at a weight, taken from its named instances.
#include <vector>

#include "sys/font_collection/font_collection.h"
#include "sys/paragraph/style.h"

namespace vorn::text::hidden_axes {

std::vector<sys::paragraph::Variation> hidden_axes(const sys::font_collection::Face& face, float weight);

}  // namespace vorn::text::hidden_axes
