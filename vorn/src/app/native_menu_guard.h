#pragma once
// How a pick reaches the model, and the guard a window host holds while its runtime owns the
// declared menu. This build has no native menu bar: every attach is headless in effect (picks
// work, declarations are validated, nothing is drawn).
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/quoted.h"
#include "vorn/src/app/app_handle.h"
#include "vorn/src/app/framework_updates.h"
#include "vorn/src/native_menu/state.h"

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
      : last_generation_(other.last_generation_), app_(std::exchange(other.app_, {})) {}
  Guard& operator=(Guard&&) = delete;

  // Detaches and forgets the declarations; the generation stays.
  ~Guard() {
    if (auto shared = app_.lock()) {
      shared->with_menu([](State<M>& state) {
        state.attached = false;
        state.items.clear();
      });
    }
  }

  // Cheap when nothing was declared since the last drain.
  void drain() {
    auto shared = app_.lock();
    if (!shared) return;
    std::optional<std::vector<Description>> copy;
    uint64_t generation = 0;
    std::expected<void, MenuError> valid;
    shared->with_menu([&](State<M>& state) {
      if (last_generation_ == state.generation) return;
      generation = state.generation;
      valid = validate(state.items);
      copy.emplace(state.items.begin(), state.items.end());
    });
    if (!copy) return;
    last_generation_ = generation;
    if (!valid) report(*shared, valid.error());
    // The native bar would be rebuilt from `copy` here; this platform has none.
  }

  std::optional<uint64_t> last_generation() const { return last_generation_; }

 private:
  explicit Guard(std::weak_ptr<app::Shared<M>> app) : app_(std::move(app)) {}

  static void report(app::Shared<M>& shared, const MenuError& error) {
    std::fprintf(stderr, "vorn: %s\n", vorn::terminal_safe(error.display()).c_str());
    shared.with_menu([&](State<M>& state) { state.errors.push_back(error); });
  }

  std::optional<uint64_t> last_generation_;
  std::weak_ptr<app::Shared<M>> app_;
};

}  // namespace vorn::native_menu
