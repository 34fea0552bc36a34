#pragma once
// `--help` on a program's command line: whatever else the line holds, the program prints its
// usage on standard output and ends with status 0, before it reads anything or checks an option.
#include <string_view>

namespace vorn {

// True when an argument is "--help"; the usage (one line feed added) is then on standard output.
bool help_asked(int argc, char** argv, std::string_view usage);

}  // namespace vorn
