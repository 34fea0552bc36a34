/*
 * Keeps one Server per thread, built on first use, and does the window, key and menu bookkeeping
 * on it. A key event enters through perform_key_equivalent, which searches main_menu for a
 * matching chord and hands the found item to send_action. That tries the item's own target first,
 * then the key window's content view through the methods registered in classes. The window methods
 * change plain fields and append to that window's log.
 */
#include "sys/native_ui/native_ui.h"

namespace sys::native_ui {

namespace {
thread_local std::unique_ptr<Server> g_native_ui_server;
}

Server& server() {
  if (!g_native_ui_server) g_native_ui_server = std::make_unique<Server>();
  return *g_native_ui_server;
}

// Destroys the previous server, so a reference obtained from server() earlier must not be used
// after this call.
void reset() { g_native_ui_server = std::make_unique<Server>(); }

void Window::order_front() {
  visible = true;
  on_active_space = true;
  log.push_back("orderFrontRegardless");
}

void Window::order_out() {
  visible = false;
  key = false;
  log.push_back("orderOut");
}

void Window::set_frame(Rect r) {
  frame = r;
  log.push_back("setFrame");
}

void Window::set_behavior(uint64_t b) {
  collection_behavior = b;
  log.push_back("behavior " + std::to_string(b));
}

std::shared_ptr<Window> Server::make_window(bool panel) {
  auto w = std::make_shared<Window>();
  w->number = next_number++;
  w->panel = panel;
  windows.push_back(w);
  return w;
}

std::shared_ptr<Window> Server::key_window() const {
  for (const auto& w : windows) {
    if (w->key) return w;
  }
  return nullptr;
}

void Server::make_key(Window& w) {
  if (!w.may_become_key) return;
  // Clearing the flag on every listed window first leaves at most one of them key, which
  // key_window relies on when it returns the first match.
  for (auto& other : windows) other->key = false;
  w.key = true;
  w.log.push_back("makeKey");
}

bool Server::complete(size_t index) {
  if (index >= groupings.size() || groupings[index].done || !groupings[index].completion) return false;
  // Marked done and moved out before the call: the completion may add groupings, which can
  // reallocate the vector, or ask for the same index again, which then answers false.
  groupings[index].done = true;
  auto run = std::move(groupings[index].completion);
  run();
  return true;
}

size_t Server::pending_completions() const {
  size_t n = 0;
  for (const auto& g : groupings) n += g.completion && !g.done;
  return n;
}

}  // namespace sys::native_ui

namespace sys::native_ui {

std::shared_ptr<Window> Server::make_shell_window() {
  auto w = make_window(false);
  w->view = std::make_shared<ContentView>();
  // The view points back weakly, so window and view do not keep each other alive.
  w->view->window = w;
  // Creates an empty method table if the class has none; methods registered earlier stay.
  classes[kShellViewClass];
  return w;
}

bool Server::send_action(const MenuItem& item) {
  if (item.choose()) return true;
  if (item.action.empty()) return false;
  auto window = key_window();
  if (!window || !window->view) return false;
  const auto cls = classes.find(kShellViewClass);
  if (cls == classes.end()) return false;
  const auto method = cls->second.find(item.action);
  if (method == cls->second.end() || !method->second) return false;
  method->second(*window->view, item.action);
  return true;
}

namespace {

std::string native_ui_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

const MenuItem* native_ui_match(const Menu& menu, const std::string& key, uint32_t mods) {
  constexpr uint32_t kMods = kCommandMask | kShiftMask | kOptionMask | kControlMask;
  for (const auto& item : menu.items) {
    if (item->submenu) {
      if (const MenuItem* found = native_ui_match(*item->submenu, key, mods)) return found;
      continue;
    }
    if (item->separator || item->key_equivalent.empty()) continue;
    const std::string lower = native_ui_lower(item->key_equivalent);
    uint32_t want = item->key_mask & kMods;
    // An upper-case equivalent implies Shift: "S" with kCommandMask is matched as "s" with Command
    // and Shift.
    if (lower != item->key_equivalent) want |= kShiftMask;
    if (lower != key || want != (mods & kMods)) continue;
    auto target = item->target.lock();
    if (!item->enabled || (target && !target->validate())) return nullptr;  // disabled: the key goes on to the window
    return item.get();
  }
  return nullptr;
}

}  // namespace

bool Server::perform_key_equivalent(const KeyEvent& event) {
  if (!main_menu || !event.down) return false;
  const MenuItem* item = native_ui_match(*main_menu, native_ui_lower(event.characters_ignoring_modifiers), event.modifiers);
  if (!item) return false;
  auto keep = current_event;
  current_event = event;
  send_action(*item);
  current_event = keep;
  return true;
}

}  // namespace sys::native_ui
