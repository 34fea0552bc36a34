#pragma once
// The runtime's queue of input actions and reports, run in order by the next frame; and the
// fold of a handler's leftover requests into the runtime's pending transaction.
//
// Only the reports the runtime makes to itself so far are here; the input alternatives join
// with the dispatcher.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vorn::el::tx { class Tx; }

namespace vorn::runtime::action {

// The visible rows [first, end) of a virtual list changed.
struct VisibleRows {
  std::string key;
  std::pair<uint32_t, uint32_t> rows{};
  friend bool operator==(const VisibleRows&, const VisibleRows&) = default;
};

// An element's laid-out rectangle (x, y, width, height) moved, in window coordinates.
struct LayoutRect {
  std::string key;
  std::array<float, 4> rect{};
  friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

// The same in screen coordinates.
struct ScreenRect {
  std::string key;
  std::array<float, 4> rect{};
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

using Action = std::variant<VisibleRows, LayoutRect, ScreenRect>;

struct Queued {
  Action action;
  // When the input arrived; absent for actions the runtime makes outside any input.
  std::optional<std::chrono::steady_clock::time_point> at;
};

class ActionQueue {
 public:
  // Appends `action`, stamped with the arrival time of the input being handled (none yet:
  // the arrival clock joins with input handling).
  void push(Action action) { entries.push_back({std::move(action), std::nullopt}); }
  // Keeps, in order, only the entries for which `keep` holds.
  void retain(const std::function<bool(const Queued&)>& keep) { std::erase_if(entries, [&](const Queued& q) { return !keep(q); }); }
  bool empty() const { return entries.empty(); }

  std::vector<Queued> entries;  // oldest first
};

// Moves every request left in `from` into `into`: lists are appended, flags or-ed, and a single
// request in `from` replaces the one in `into`.
void merge(el::tx::Tx& into, el::tx::Tx&& from);

}  // namespace vorn::runtime::action
