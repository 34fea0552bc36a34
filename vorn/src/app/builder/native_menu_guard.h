#pragma once
// How a pick reaches the model, and the guard a window host holds while its runtime owns the
// declared menu: it builds the menu bar on the native window server from the declarations and
// rebuilds it whenever they change. A headless attach validates and serves picks, building no bar.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/quoted.h"
#include "vorn/src/app/builder/app_handle.h"
#include "vorn/src/app/builder/framework_updates.h"
#include "vorn/src/engine/native_menu/native.h"
#include "vorn/src/engine/native_menu/state.h"

namespace vorn::native_menu {

// Queues the item's action as a model update. A pick made against an older generation of the
// declarations is dropped (success, nothing queued); scripted picks pass no generation.
template <class M>
std::expected<void, MenuError> enqueue(app::AppHandle<M>& handle, std::string_view text,
                                       std::optional<uint64_t> generation) {
  std::string id;
  uint64_t current = 0;
  auto found = handle.shared().with_menu([&](State<M>& state) -> std::expected<void, MenuError> {
    if (generation && *generation != state.generation) return {};
    auto index = lookup(state, text);
    if (!index) return std::unexpected(index.error());
    id = state.items[*index].id;
    current = state.generation;
    return {};
  });
  if (!found || id.empty()) return found;
  handle.update_if(app::menu_pick<M>(handle.weak(), std::move(id), current));
  return {};
}

template <class M>
class Guard {
 public:
  // Marks the declarations attached; invalid ones are all removed and the error kept.
  static Guard attach(const app::AppHandle<M>& handle, bool headless) {
    handle.shared().with_menu([&](State<M>& state) {
      state.attached = true;
      state.headless = headless;
      if (auto valid = validate(state.items); !valid) {
        state.items.clear();
        state.errors.push_back(valid.error());
      }
    });
    Guard guard(handle.weak());
    guard.drain();
    return guard;
  }

  Guard(Guard&& other) noexcept
      : last_generation_(other.last_generation_), native_(std::move(other.native_)), app_(std::exchange(other.app_, {})) {}
  Guard& operator=(Guard&&) = delete;

  // Detaches (picks now answer that the app is not running) but keeps the declarations, so a host
  // started again for the same application attaches to them and builds its menu anew.
  ~Guard() {
    if (auto shared = app_.lock()) {
      shared->with_menu([](State<M>& state) { state.attached = false; });
    }
    native_.reset();
  }

  // Cheap when nothing was declared since the last drain.
  void drain() {
    auto shared = app_.lock();
    if (!shared) return;
    std::optional<std::vector<Description>> copy;
    uint64_t generation = 0;
    bool headless = false;
    std::expected<void, MenuError> valid;
    shared->with_menu([&](State<M>& state) {
      if (last_generation_ == state.generation) return;
      generation = state.generation;
      headless = state.headless;
      valid = validate(state.items);
      copy.emplace(state.items.begin(), state.items.end());
    });
    if (!copy) return;
    last_generation_ = generation;
    if (!valid) return report(*shared, valid.error());
    if (headless) return;
    if (copy->empty()) {
      native_.reset();
      return;
    }
    if (!native_) {
      auto made = native::Native::make();
      if (!made) return report(*shared, made.error());
      native_.emplace(std::move(*made));
    }
    auto pick = std::make_shared<const std::function<void(const std::string&)>>(
        [app = app_, generation](const std::string& id) {
          auto alive = app.lock();
          if (!alive) return;
          app::AppHandle<M> handle(std::move(alive));
          if (auto picked = enqueue(handle, id, generation); !picked) {
            std::fprintf(stderr, "vorn: %s\n", vorn::terminal_safe(picked.error().display()).c_str());
          }
        });
    if (auto set = native_->set(*copy, pick); !set) report(*shared, set.error());
  }

  std::optional<uint64_t> last_generation() const { return last_generation_; }

 private:
  explicit Guard(std::weak_ptr<app::Shared<M>> app) : app_(std::move(app)) {}

  static void report(app::Shared<M>& shared, const MenuError& error) {
    std::fprintf(stderr, "vorn: %s\n", vorn::terminal_safe(error.display()).c_str());
    shared.with_menu([&](State<M>& state) { state.errors.push_back(error); });
  }

  std::optional<uint64_t> last_generation_;
  std::optional<native::Native> native_;
  std::weak_ptr<app::Shared<M>> app_;
};

}  // namespace vorn::native_menu
