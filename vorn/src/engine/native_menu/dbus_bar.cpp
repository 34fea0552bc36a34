/*
 * Publishes the application's menu bar over D-Bus and runs the items picked there. After start,
 * sync turns the current main menu into a tree of entries and publishes it when it or its items
 * have changed, keeping the items by id and the revision that came back. A pick carries an id and
 * a revision, is passed to the main queue, and reaches choose only if that revision is still the
 * current one.
 */
#include "vorn/src/engine/native_menu/dbus_bar.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "base/src/utf8.h"
#include "sys/native_ui/native_ui.h"
#include "vorn/src/services/platform/main_queue.h"

namespace vorn::native_menu::dbus_bar {

namespace ui = sys::native_ui;
using sys::dbus_menu::Entry;

namespace {

struct DbusBar {
  std::unique_ptr<sys::dbus_menu::MenuExport> exported;
  bool failed = false;  // said once: no session bus
  std::optional<Entry> published;
  uint32_t revision = 0;
  std::vector<std::weak_ptr<ui::MenuItem>> items;
};
// One per thread, so start, sync and stop must run on the thread that serves the main queue, where
// pick looks for the same state.
thread_local DbusBar t_dbus_bar;

// The desktop's name for a key equivalent's key; empty for one it cannot name.
std::string dbus_key_name(std::string_view text) {
  struct Named {
    char32_t ch;
    const char* name;
  };
  static constexpr Named kNamed[] = {
      {U',', "comma"},      {U'.', "period"},    {U'/', "slash"},        {U';', "semicolon"},  {U'\'', "apostrophe"},
      {U'[', "bracketleft"}, {U']', "bracketright"}, {U'\\', "backslash"}, {U'-', "minus"},      {U'=', "equal"},
      {U'`', "grave"},      {U' ', "space"},     {0x0D, "Return"},       {0x09, "Tab"},        {0x1B, "Escape"},
      {0x08, "BackSpace"},  {0xF728, "Delete"},  {0xF727, "Insert"},     {0xF729, "Home"},     {0xF72B, "End"},
      {0xF72C, "Page_Up"},  {0xF72D, "Page_Down"}, {0xF700, "Up"},       {0xF701, "Down"},     {0xF702, "Left"},
      {0xF703, "Right"},
  };
  if (text.empty()) return {};
  const utf8::Char c = utf8::decode(text, 0);
  // The text must be a single character; longer key equivalents have no name.
  if (c.length != text.size()) return {};
  for (const Named& n : kNamed) {
    if (n.ch == c.code) return n.name;
  }
  // Function keys lie in one run of 24: 0xF704 gives F1 and 0xF70F gives F12.
  if (c.code >= 0xF704 && c.code < 0xF704 + 24) return "F" + std::to_string(c.code - 0xF704 + 1);
  if ((c.code >= 'a' && c.code <= 'z') || (c.code >= '0' && c.code <= '9')) return std::string(1, char(c.code));
  if (c.code >= 'A' && c.code <= 'Z') return std::string(1, char(c.code - 'A' + 'a'));
  return {};
}

std::vector<std::string> dbus_shortcut(const ui::MenuItem& item) {
  const std::string key = dbus_key_name(item.key_equivalent);
  if (key.empty()) return {};
  // A capital letter implies Shift even without the mask, as its name is given in lower case: "S"
  // with the command mask becomes Control, Shift, s.
  const bool upper = item.key_equivalent.size() == 1 && item.key_equivalent[0] >= 'A' && item.key_equivalent[0] <= 'Z';
  std::vector<std::string> out;
  // The menu's primary modifier is the Control key.
  if (item.key_mask & (ui::kControlMask | ui::kCommandMask)) out.push_back("Control");
  if (item.key_mask & ui::kOptionMask) out.push_back("Alt");
  if ((item.key_mask & ui::kShiftMask) || upper) out.push_back("Shift");
  out.push_back(key);
  return out;
}

void dbus_walk(const ui::Menu& menu, Entry& into, std::vector<std::weak_ptr<ui::MenuItem>>& items) {
  for (const auto& item : menu.items) {
    Entry e;
    items.push_back(item);
    // An id is the item's position in the list plus one, counted parent first and separators
    // included. A menu with two children takes 1, 2 and 3, and its next sibling 4.
    e.id = int32_t(items.size());
    e.separator = item->separator;
    if (!item->separator) {
      e.label = item->title;
      auto target = item->target.lock();
      // An item without a living target goes by its own enabled flag alone.
      e.enabled = item->enabled && (!target || target->validate());
      if (item->state != 0) e.toggle_state = 1;
      e.shortcut = dbus_shortcut(*item);
      if (item->submenu) dbus_walk(*item->submenu, e, items);
    }
    into.children.push_back(std::move(e));
  }
}

}  // namespace

Entry layout(const ui::Menu& bar, std::vector<std::weak_ptr<ui::MenuItem>>& items) {
  Entry root;
  items.clear();
  dbus_walk(bar, root, items);
  return root;
}

bool start() {
  DbusBar& b = t_dbus_bar;
  if (b.exported) return true;
  if (b.failed) return false;
  auto started = sys::dbus_menu::MenuExport::start([](int32_t id, uint32_t revision) {
    platform::main_queue::on_main([id, revision] { pick(id, revision); });
  });
  if (!started) {
    std::fprintf(stderr, "vorn: %s: the desktop shows no global menu\n", started.error().c_str());
    // Stops later calls from trying and reporting again, until stop clears it.
    b.failed = true;
    return false;
  }
  b.exported = std::move(*started);
  b.published.reset();
  return true;
}

// Replacing the whole state drops the export, the items and the failure mark together, so start
// may try afresh.
void stop() { t_dbus_bar = DbusBar{}; }

void sync() {
  DbusBar& b = t_dbus_bar;
  if (!b.exported) return;
  const std::shared_ptr<ui::Menu> bar = ui::server().main_menu;
  std::vector<std::weak_ptr<ui::MenuItem>> items;
  Entry now = bar ? layout(*bar, items) : Entry{};
  // Item records are remade when the bar is rebuilt: the ids follow them even when the layout
  // reads the same.
  bool same_items = b.published && *b.published == now && items.size() == b.items.size();
  // Compares the item objects themselves, so a rebuilt bar is published again and gets a new
  // revision.
  for (size_t i = 0; same_items && i < items.size(); ++i) same_items = items[i].lock() == b.items[i].lock();
  if (same_items) return;
  b.items = std::move(items);
  b.revision = b.exported->publish(now);
  b.published = std::move(now);
}

void register_window(uint32_t window) {
  if (t_dbus_bar.exported) t_dbus_bar.exported->register_window(window);
}

// Checks the item again at the time of the pick, since it may have gone or been disabled after it
// was published. Returns false where no action is sent.
bool choose(const std::vector<std::weak_ptr<ui::MenuItem>>& items, int32_t id) {
  if (id < 1 || size_t(id) > items.size()) return false;
  const std::shared_ptr<ui::MenuItem> item = items[size_t(id) - 1].lock();
  if (!item || item->separator || item->submenu || !item->enabled) return false;
  if (auto target = item->target.lock(); target && !target->validate()) return false;
  return ui::server().send_action(*item);
}

void pick(int32_t id, uint32_t revision) {
  // Ids are reused from one layout to the next, so a pick made on an older one could hit a
  // different item and is dropped.
  if (revision == t_dbus_bar.revision) choose(t_dbus_bar.items, id);
}

}  // namespace vorn::native_menu::dbus_bar
