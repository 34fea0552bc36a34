/*
 * Maps the model's two enumerations to fixed strings by using the enumerator's value as an index
 * into a constant array. The arrays must therefore list their names in the declaration order of
 * Role and Action in model.h.
 */
#include "sys/a11y_model/model.h"

namespace vorn::a11y {

std::string_view role_name(Role role) {
  // Role::Label has value 6 and so reads the seventh name, "label". A surplus name fails to
  // compile, but a missing one leaves an empty name at the end, and two swapped names compile
  // silently.
  static constexpr std::string_view kNames[kRoleCount] = {
      "unknown", "window", "tooltip", "text-run", "generic-container", "group", "label", "image", "button",
      "default-button", "link", "check-box", "radio-button", "radio-group", "switch", "slider", "spin-button",
      "combo-box", "text-input", "multiline-text-input", "password-input", "search-input", "scroll-view", "list",
      "list-item", "list-box", "list-box-option", "menu-list-option", "tree", "tree-item", "tree-grid", "grid",
      "grid-cell", "table", "row", "row-group", "cell", "row-header", "column-header", "tab", "tab-list",
      "tab-panel", "menu", "menu-bar", "menu-item", "menu-item-check-box", "menu-item-radio", "dialog",
      "alert-dialog", "alert", "status", "log", "timer", "meter", "progress-indicator", "heading", "paragraph",
      "note", "main", "form", "code", "canvas", "region", "banner", "search", "figure", "toolbar", "article",
      "document", "navigation", "blockquote", "content-info", "complementary", "splitter",
  };
  // A number past Splitter, possible through a cast, is answered here instead of reading beyond
  // the array.
  return size_t(role) < kRoleCount ? kNames[size_t(role)] : "unknown";
}

std::string_view action_name(Action action) {
  // The same value is also the action's bit number in Node::actions, so inserting an enumerator
  // shifts both this array and the bits.
  static constexpr std::string_view kNames[kActionCount] = {
      "Click", "Focus", "Blur", "Collapse", "Expand", "CustomAction", "Decrement", "Increment", "HideTooltip",
      "ShowTooltip", "ReplaceSelectedText", "ScrollDown", "ScrollLeft", "ScrollRight", "ScrollUp",
      "ScrollIntoView", "ScrollToPoint", "SetScrollOffset", "SetTextSelection",
      "SetSequentialFocusNavigationStartingPoint", "SetValue", "ShowContextMenu",
  };
  return size_t(action) < kActionCount ? kNames[size_t(action)] : "?";
}

}  // namespace vorn::a11y
