#pragma once
// The system's opener of links (the default application for a link's scheme). Nothing here talks
// to a desktop yet: every link handed over is recorded in order and the answer is whatever was
// last set (success until then), so callers can be checked for what they opened.
#include <string>
#include <string_view>
#include <vector>

namespace sys::workspace {

// Hands `link` to the system; false when no application took it.
bool open_link(std::string_view link);

// The recording side: the links handed over so far, the answer to give, and a reset.
const std::vector<std::string>& opened_links();
void set_opens(bool opens);
void clear_opened();

}  // namespace sys::workspace
