#pragma once
// Update closures the framework itself queues from callbacks on other threads. Each holds only a
// weak reference to the shared record, so a callback that outlives the model does nothing, and
// each runs its handler with no mutex held, so the handler may touch the record again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/src/quoted.h"
#include "vorn/src/app/builder/app_handle.h"

namespace vorn::app {

// Whether each menu item run is told on standard error ("vorn: menu: ran \"new\""): set
// VORN_MENU_TRACE to see which chords, clicks and picks reached the model, and how often.
inline bool menu_trace() {
  static const bool on = std::getenv("VORN_MENU_TRACE") != nullptr;
  return on;
}

// A native menu pick, made against the menu of `generation`. The item's action runs only when
// the record still exists, a window runtime is attached and the menu has not changed since.
template <class M>
Update<M> menu_pick(std::weak_ptr<Shared<M>> record, std::string id, uint64_t generation) {
  return [record = std::move(record), id = std::move(id), generation](M& model, el::tx::Tx& tx) {
    const std::shared_ptr<Shared<M>> shared = record.lock();
    if (!shared) return true;
    auto action = shared->with_menu([&](native_menu::State<M>& menu) {
      std::shared_ptr<const native_menu::Action<M>> found;
      if (menu.generation != generation) return found;
      auto index = native_menu::lookup(menu, id);
      if (index) found = menu.items[*index].action;
      return found;
    });
    if (!action || !*action) return true;
    if (menu_trace()) std::fprintf(stderr, "vorn: menu: ran \"%s\"\n", vorn::terminal_safe(id).c_str());
    (*action)(model, tx);
    return true;
  };
}

// A global shortcut firing with the text that came with it. The handler sees the text in the
// transaction; it is cleared afterwards so nothing later mistakes it for its own.
template <class M>
Update<M> shortcut_fired(std::weak_ptr<Shared<M>> record, uint32_t id, std::optional<std::string> text) {
  return shortcuts::service::fired_update(std::move(record), id, std::move(text));
}

}  // namespace vorn::app
