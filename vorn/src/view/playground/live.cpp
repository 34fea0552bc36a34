/*
 * Prints the playground's warnings to standard error; none depends on the model type, so they stay
 * outside the template.
 */
#include <cstdio>
#include <string>

#include "base/src/quoted.h"
#include "vorn/src/view/playground/live.h"

namespace vorn::playground::live {

void warn_unknown_scene(std::string_view name) {
  std::fprintf(stderr, "vorn: the playground has a trigger, side column or stage for %s, which isn't one of AppSpec::scenes\n",
               quoted(name).c_str());
}

void warn_slash_trigger() {
  std::fprintf(stderr, "vorn: the playground has a trigger on \"/\", which no element key can carry\n");
}

// The error text passes through terminal_safe, and the temporary string lives until the print
// returns.
void warn_open_at(std::string_view error) {
  std::fprintf(stderr, "vorn: Tx::open_playground_at: %s\n", terminal_safe(error).c_str());
}

}  // namespace vorn::playground::live
