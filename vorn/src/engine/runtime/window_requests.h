#pragma once
// The window title the application declared or asked for, held until the host applies it.
#include <optional>
#include <string>
#include <string_view>

namespace vorn::runtime::window_requests {

struct Title {
  std::optional<std::string> text;
  bool changed = false;  // set by a different title; cleared by the host once it applied it

  // The declared title; an earlier request wins. Leaves `changed` alone.
  void start(std::string_view title) {
    if (!text) text = std::string(title);
  }
  // A requested title; asking again for the same text changes nothing.
  void set(std::string title) {
    if (text == title) return;
    text = std::move(title);
    changed = true;
  }
};

}  // namespace vorn::runtime::window_requests
