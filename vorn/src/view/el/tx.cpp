/*
 * Records what handlers ask for as entries in the transaction, and builds, checks, searches,
 * serialises and places pop-up menus. Requests such as wakes, links, scrolls and popups are
 * appended, so repeated calls add up in call order, while the window request and the clipboard
 * write are single slots that a later call may take over. The menu functions walk a tree of
 * entries by recursion into submenus, through file-local helpers behind the PopupMenu methods.
 * Show::make then joins a menu with its anchor's box to work out where it opens.
 */
#include "vorn/src/view/el/tx.h"

#include "vorn/src/text/clipboard/slot.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "base/src/quoted.h"

namespace vorn::el::tx {

void Tx::wake_after(std::chrono::nanoseconds delay) {
  // A negative delay becomes 0; cast to unsigned below, it would otherwise turn into an enormous
  // wait.
  const auto count = std::max<int64_t>(delay.count(), 0);
  // 1.5 s is 1,500,000,000 ns, stored as 1 second and 500,000,000 nanos, so nanos stays below one
  // second.
  wakes.push_back({uint64_t(count / 1'000'000'000), uint32_t(count % 1'000'000'000)});
}

// Wakes, page scrolls, popups and clipboard work are not counted here.
bool Tx::holds_frame_requests() const {
  return !pick_reads.empty() || !text_flights.empty() || !text_origins.empty() || !reveals.empty() ||
         !links.empty() || !scroll_requests.empty() || !file_paths.empty() || select_request.has_value();
}

void Tx::close_window() {
  // Close is 1 and Quit is 2, so a Quit already queued survives a later close_window().
  if (!window_request || *window_request < WindowRequest::Close) window_request = WindowRequest::Close;
}

std::expected<void, open_url::OpenUrlError> Tx::open_url(std::string_view link) {
  auto checked = open_url::check_link(link);
  if (!checked) return std::unexpected(std::move(checked.error()));
  // Queues the string the check returned, not the caller's text.
  links.push_back({std::move(*checked), LinkKind::Web});
  return {};
}

void Tx::open_accessibility_settings() {
  links.push_back({std::string(kAccessibilitySettingsLink), LinkKind::SystemSettings});
}

void Tx::scroll_page(std::string key, int32_t pages) { page_scrolls.push_back({std::move(key), pages}); }

void Tx::scroll_into_view(std::string key) { reveals.push_back({std::move(key), std::nullopt, 0, 0}); }

void Tx::scroll_to_instant(std::string key, float x, float y) {
  // No spring makes it a jump, and the false leaves `key` naming the viewport itself, not an
  // element inside it.
  scroll_requests.push_back({std::move(key), x, y, std::nullopt, false});
}

// Needs no comparison, since Quit is the highest request and may overwrite a Close.
void Tx::quit() { window_request = WindowRequest::Quit; }

void Tx::copy(std::string text) {
  copy_rich(clipboard::content::ClipboardContent::of(std::string_view(text)));
  secure_zero(text.data(), text.size());  // the copy may be a secret; only the wiping buffer keeps it
}

void Tx::copy_rich(clipboard::content::ClipboardContent content) {
  clipboard_write.reset();  // the earlier write and its completion go first
  // The null completion means nobody is told the outcome; copy_reporting() fills it in afterwards.
  clipboard_write = clipboard::ClipboardWrite{std::move(content), std::nullopt, nullptr};
}

std::shared_ptr<clipboard::Slot> Tx::copy_reporting(std::string text) {
  copy(std::move(text));
  auto slot = std::make_shared<clipboard::Slot>();
  // copy() has just set clipboard_write, so the dereference is valid; attaching the completion
  // before that call would lose it in the reset.
  clipboard_write->completion = std::make_shared<clipboard::Unwritten>(slot);
  return slot;
}

void Tx::clear_clipboard() {
  // Left queued, the earlier write would be sent after the clear and stay on the clipboard.
  clipboard_write.reset();
  clipboard_clear = true;
}

void Tx::open_playground() { playground_requests.push_back({playground::Request::Open{}}); }
void Tx::close_playground() { playground_requests.push_back({playground::Request::Close{}}); }
void Tx::toggle_playground() { playground_requests.push_back({playground::Request::Toggle{}}); }
void Tx::open_playground_at(std::string story, std::optional<std::string> variant) {
  playground_requests.push_back({playground::Request::OpenAt{std::move(story), std::move(variant)}});
}
void Tx::playground(playground::Request request) { playground_requests.push_back(std::move(request)); }

void Tx::popup_menu(popup_menu::PopupMenu menu, popup_menu::PopupAnchor anchor,
                    Callback<void(states::States&, const std::optional<std::string>&, Tx&)> on_pick) {
  popups.push_back(PopupRequest{std::move(menu), std::move(anchor), std::move(on_pick)});
}

const char* file_dialog_kind_name(FileDialogKind kind) {
  switch (kind) {
    case FileDialogKind::Open: return "Open";
    case FileDialogKind::Save: return "Save";
    case FileDialogKind::Folder: return "Folder";
  }
  // Reached only by a value outside the enumerators.
  return "Open";
}

const char* trace_kind_name(TraceKind kind) {
  switch (kind) {
    case TraceKind::Level: return "level";
    case TraceKind::Phase: return "phase";
    case TraceKind::Position: return "position";
  }
  return "level";
}

}  // namespace vorn::el::tx

namespace vorn::popup_menu {

namespace {

// The result points into the menu's own storage, so it lasts only while that menu is alive and its
// items are unchanged. With repeated ids the first one met wins.
const Item* find_in(const PopupMenu& menu, std::string_view id) {
  for (const Entry& e : menu.items) {
    if (const auto* item = std::get_if<Item>(&e); item && item->id == id) return item;
    if (const auto* sub = std::get_if<Submenu>(&e); sub && sub->menu)
      if (const Item* found = find_in(*sub->menu, id)) return found;
  }
  return nullptr;
}

// `seen` is shared by the whole recursion, so an id used at the top level and again in a submenu
// is a duplicate. It holds views of the ids, so the menu must not change during the walk.
std::optional<std::string> fault_in(const PopupMenu& menu, std::set<std::string_view>& seen) {
  for (const Entry& e : menu.items) {
    if (const auto* item = std::get_if<Item>(&e)) {
      if (item->id.empty()) return "an item has an empty id";
      if (!seen.insert(item->id).second) return "duplicate item id " + vorn::quoted(item->id);
    } else if (const auto* sub = std::get_if<Submenu>(&e)) {
      if (!sub->menu) return "submenu " + vorn::quoted(sub->title) + " has no menu";
      if (auto inner = fault_in(*sub->menu, seen)) return inner;
    }
  }
  return std::nullopt;
}

// The ordered JSON type keeps keys in the order they are assigned, so moving an assignment changes
// the output text.
nlohmann::ordered_json json_of(const PopupMenu& menu) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const Entry& e : menu.items) {
    nlohmann::ordered_json j;
    if (const auto* item = std::get_if<Item>(&e)) {
      j["id"] = item->id;
      j["title"] = item->title;
      j["enabled"] = item->enabled;
      j["checked"] = item->checked;
      if (item->key_equivalent) j["keyEquivalent"] = *item->key_equivalent;
      if (item->symbol) j["symbol"] = *item->symbol;
    } else if (const auto* sub = std::get_if<Submenu>(&e)) {
      j["submenu"] = sub->title;
      // A submenu without a menu is written as {}, so a menu that fault() rejects can still be
      // serialised.
      j["menu"] = sub->menu ? json_of(*sub->menu) : nlohmann::ordered_json::object();
    } else {
      j["separator"] = true;
    }
    items.push_back(std::move(j));
  }
  nlohmann::ordered_json out;
  out["items"] = std::move(items);
  if (menu.selected) out["selected"] = *menu.selected;
  return out;
}

}  // namespace

PopupMenu PopupMenu::picker(const std::vector<std::pair<std::string, std::string>>& choices,
                            std::string_view current) {
  PopupMenu menu;
  for (const auto& [value, title] : choices) {
    Item item{value, title};
    // If several choices share the current value, each of them is checked.
    item.checked = value == current;
    menu.items.push_back(std::move(item));
  }
  menu.selected = std::string(current);
  return menu;
}

Show Show::make(PopupMenu menu, PopupAnchor anchor, std::array<float, 4> rect) {
  // `menu` and `anchor` are moved from here; the code below must read them through `show`.
  Show show{std::move(menu), std::move(anchor), rect, std::nullopt, {}, 0};
  // Only a top-level item can be laid over the anchor: one inside a submenu is not on screen.
  if (show.menu.selected)
    for (const Entry& e : show.menu.items)
      if (const auto* item = std::get_if<Item>(&e); item && item->id == *show.menu.selected) {
        show.positioning = item->id;
        break;
      }
  if (show.anchor.key()) {
    // For a box of {10, 20, 100, 30}, a positioned item opens at (10, 20), over the element, and
    // otherwise the menu opens at (10, 50), its bottom edge. The minimum width is 100 either way.
    show.location = {rect[0], show.positioning ? rect[1] : rect[1] + rect[3]};
    show.min_width = rect[2];
  } else {
    show.location = {rect[0], rect[1]};
  }
  return show;
}

const Item* PopupMenu::find(std::string_view id) const { return find_in(*this, id); }

std::optional<std::string> PopupMenu::fault() const {
  std::set<std::string_view> seen;
  return fault_in(*this, seen);
}

// Writes compact text; invalid UTF-8 in a title or id is replaced, where the default handler would
// throw.
std::string PopupMenu::to_json() const { return json_of(*this).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

std::string PopupMenuError::display() const {
  if (kind == Kind::NoItem) return "the pop-up menu has no item " + vorn::quoted(id);
  if (kind == Kind::Disabled) return "pop-up menu item " + vorn::quoted(id) + " is disabled";
  // Kind::NoMenu ends up here, and `id` is not used for it.
  return "no pop-up menu is open";
}

}  // namespace vorn::popup_menu
