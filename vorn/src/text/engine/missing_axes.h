#pragma once
// Variation settings a face cannot apply: a tag that names no axis of the face would otherwise
// be dropped by the shaper without a word.
#include <cstdint>
#include <string>
#include <vector>

#include "sys/font_collection/font_collection.h"
#include "sys/paragraph/style.h"

namespace vorn::text::missing_axes {

// The tags of `settings`, in order and without repeats, that `face` has no axis for; every tag
// when the face is not variable.
std::vector<uint32_t> missing_axes(const sys::font_collection::Face& face,
                                   const std::vector<sys::paragraph::Variation>& settings);

// "'WONK'": a tag as the settings text writes it.
std::string quoted_tag(uint32_t tag);

}  // namespace vorn::text::missing_axes
