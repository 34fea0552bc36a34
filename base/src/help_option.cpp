/*
 * Compares the arguments after the program name with `--help` exactly and prints the usage at the
 * first match.
 */
#include "base/src/help_option.h"

#include <cstdio>

namespace vorn {

bool help_asked(int argc, char** argv, std::string_view usage) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--help") continue;
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return true;
  }
  return false;
}

}  // namespace vorn
