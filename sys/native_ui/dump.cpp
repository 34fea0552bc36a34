/*
 * Turns menus and windows into one-line JSON by joining strings in a fixed key order, so equal
 * state gives equal text. dump_item and dump_items call each other to follow submenus down to any
 * depth, while dump_window stands alone and ends with the window's log. Titles, keys and log lines
 * go through vorn::quoted, and the small helpers format numbers, rectangles and booleans.
 */
#include "sys/native_ui/dump.h"

#include <cstdio>

#include "base/src/quoted.h"

namespace sys::native_ui {

namespace {

// Two decimals keep the text stable, so 0.5 becomes 0.50. Output longer than 31 characters is cut
// to fit the buffer.
std::string native_ui_number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string native_ui_rect(const Rect& r) {
  return "[" + native_ui_number(r.x) + "," + native_ui_number(r.y) + "," + native_ui_number(r.w) + "," +
         native_ui_number(r.h) + "]";
}

const char* native_ui_bool(bool b) { return b ? "true" : "false"; }

}  // namespace

// A key of "q" with the command and shift bits set gives "mods":["command","shift"]. A separator
// returns early, so none of its other fields are shown.
std::string dump_item(const MenuItem& item) {
  if (item.separator) return "{\"separator\":true}";
  std::string mods;
  // A mask without a key is not a chord: no modifiers are shown.
  const auto add = [&](uint32_t bit, const char* name) {
    if (item.key_equivalent.empty() || !(item.key_mask & bit)) return;
    if (!mods.empty()) mods += ",";
    mods += "\"";
    mods += name;
    mods += "\"";
  };
  // The order of these calls is the order in the output, whatever the mask's bit values are.
  add(kCommandMask, "command");
  add(kShiftMask, "shift");
  add(kOptionMask, "option");
  add(kControlMask, "control");
  std::string out = "{\"title\":" + vorn::quoted(item.title) + ",\"key\":" + vorn::quoted(item.key_equivalent) +
                    ",\"mods\":[" + mods + "],\"tag\":" + std::to_string(item.tag) +
                    ",\"enabled\":" + native_ui_bool(item.enabled) + ",\"state\":" + std::to_string(item.state);
  // The key appears only when a submenu exists. The recursion has no depth limit, so a menu must
  // not contain itself.
  if (item.submenu) out += ",\"submenu\":" + dump_items(*item.submenu);
  return out + "}";
}

std::string dump_items(const Menu& menu) {
  std::string out = "[";
  for (size_t i = 0; i < menu.items.size(); ++i) {
    if (i) out += ",";
    // Every entry is dereferenced, so the menu must hold no null items. An empty menu gives "[]".
    out += dump_item(*menu.items[i]);
  }
  return out + "]";
}

// Masks, level and behavior are written as plain decimal integers, while frame and alpha get two
// decimals. Adding, renaming or moving a key changes the text for every window.
std::string dump_window(const Window& w) {
  std::string out = "{\"number\":" + std::to_string(w.number) + ",\"panel\":" + native_ui_bool(w.panel) +
                    ",\"title\":" + vorn::quoted(w.title) + ",\"frame\":" + native_ui_rect(w.frame) +
                    ",\"style\":" + std::to_string(w.style_mask) + ",\"level\":" + std::to_string(w.level) +
                    ",\"behavior\":" + std::to_string(w.collection_behavior) + ",\"alpha\":" + native_ui_number(w.alpha) +
                    ",\"opaque\":" + native_ui_bool(w.opaque) + ",\"clear\":" + native_ui_bool(w.clear_background) +
                    ",\"shadow\":" + native_ui_bool(w.has_shadow) + ",\"ignores_mouse\":" + native_ui_bool(w.ignores_mouse) +
                    ",\"mouse_moved\":" + native_ui_bool(w.accepts_mouse_moved) +
                    ",\"sharing\":" + std::to_string(w.sharing_type) + ",\"visible\":" + native_ui_bool(w.visible) +
                    ",\"key\":" + native_ui_bool(w.key) + ",\"floating\":" + native_ui_bool(w.floating_panel) +
                    ",\"key_only_if_needed\":" + native_ui_bool(w.becomes_key_only_if_needed) +
                    ",\"hides_on_deactivate\":" + native_ui_bool(w.hides_on_deactivate) +
                    ",\"released_when_closed\":" + native_ui_bool(w.released_when_closed) +
                    ",\"may_become_key\":" + native_ui_bool(w.may_become_key) +
                    ",\"may_become_main\":" + native_ui_bool(w.may_become_main) + ",\"log\":[";
  for (size_t i = 0; i < w.log.size(); ++i) out += (i ? "," : "") + vorn::quoted(w.log[i]);
  return out + "]}";
}

}  // namespace sys::native_ui
