#pragma once
// What a paste was asked for: the text input that was focused, the window (nothing was
// focused), or nothing recorded. A paste whose purpose no longer matches the focus is dropped.
#include <cstdint>
#include <string>
#include <variant>

namespace vorn::clipboard {

namespace purpose {
struct Field {
  std::string key;  // the key path of the focused text input
  friend bool operator==(const Field&, const Field&) = default;
};
struct Window {
  friend bool operator==(Window, Window) = default;
};
struct Unchecked {
  friend bool operator==(Unchecked, Unchecked) = default;
};
}  // namespace purpose

using Purpose = std::variant<purpose::Field, purpose::Window, purpose::Unchecked>;

// Which forms a paste takes: plain text only; text, HTML and RTF; or also the image and files.
enum class PasteForms : uint8_t { Plain = 0, Text = 1, All = 2 };

}  // namespace vorn::clipboard
