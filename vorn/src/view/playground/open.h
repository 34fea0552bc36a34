#pragma once
// Names typed on the command line or carried by a request, in the form they can take there.
#include <string>
#include <string_view>

namespace vorn::playground::open {

// Lower-case letters and digits with single '-' between runs of anything else: "Home / Lessons
// (2)" gives "home-lessons-2".
std::string slug(std::string_view text);

}  // namespace vorn::playground::open
