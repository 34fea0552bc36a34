#pragma once
// From an element's role string and a few facts about it to a role of the tree model, or to no
// role (the element is then not exposed on its own).
#include <optional>
#include <string_view>

#include "sys/a11y_model/model.h"

namespace vorn::a11y::roles {

struct RoleFacts {
  bool pressable = false;       // press, double-press, hover or drag handler, or a drag-out
  bool text_input = false;
  bool multi_line = false;      // a text input that is not single-line
  bool secret = false;          // secret description, concealed text or secure input
  bool scroll_viewport = false;
  bool modal = false;
  bool default_button = false;
  bool labelled = false;        // a label that is not blank
  bool keyed = false;
  bool has_text = false;        // plain text that is not blank (or concealed)
  bool has_image = false;       // shows an image or a native surface
};

// The role for `role` (compared whole and case-sensitively with the table), with the fallback for
// strings the table does not hold.
std::optional<Role> map(std::string_view role, const RoleFacts& facts);

// The answer for the string "group": unlike the fallback it tests modal first, can give a default
// button, and leaves an element with nothing to say unexposed.
std::optional<Role> group(const RoleFacts& facts);

}  // namespace vorn::a11y::roles
