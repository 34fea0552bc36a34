#pragma once
// A selection taken from another application: its text, and which application it came from.
#include <cstdint>
#include <string>

namespace wrenly_app::grab {

struct Grab {
  std::string text;
  std::string app;  // the front application's name
  int32_t pid = 0;
  friend bool operator==(const Grab&, const Grab&) = default;
};

}  // namespace wrenly_app::grab
