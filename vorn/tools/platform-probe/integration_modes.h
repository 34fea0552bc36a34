#pragma once
// The platform-probe modes over links, pop-up placement, window chrome, tool tips and cursor
// images. Each reads JSON lines on standard input and writes one line per line; a malformed line
// ends the run with exit status 2 and a message naming it.
#include <iosfwd>

namespace platform_probe {

int link_mode(std::istream& in, std::ostream& out);
int popup_mode(std::istream& in, std::ostream& out);
int chrome_mode(std::istream& in, std::ostream& out);
int tips_mode(std::istream& in, std::ostream& out);
int cursor_mode(std::istream& in, std::ostream& out);

}  // namespace platform_probe
