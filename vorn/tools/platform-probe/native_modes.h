#pragma once
// The platform-probe modes over the native window steps: placement on screens, the menu bar from
// declarations, and the reopen choice. Each reads JSON lines and writes one answer per line (none
// for a bar without menus); a malformed line ends the run with exit status 2 naming it.
#include <iosfwd>

namespace platform_probe {

int place_mode(std::istream& in, std::ostream& out);
int menu_mode(std::istream& in, std::ostream& out);
int reopen_mode(std::istream& in, std::ostream& out);

}  // namespace platform_probe
