#pragma once
// Layout reads: what a view asked about the last layout (an element's rectangle by key, a text
// highlight's box, the selection boxes), with the answers it saw, so the runtime can rebuild the
// view when an answer moves.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/fx_hash.h"

namespace vorn::layout_read {

using Rect = std::array<float, 4>;  // x, y, width, height in points
using Answer = std::optional<Rect>;
using SameFn = std::function<bool(const Rect& previous, const Rect& current)>;

// A read's own sameness test.
struct Same {
  // A test that lives for the whole run, known by a two-word identity; owns nothing.
  struct Static {
    const SameFn* fn = nullptr;
    std::array<uint64_t, 2> identity{};
  };
  using Shared = std::shared_ptr<const SameFn>;
  std::variant<Static, Shared> test;

  bool operator()(const Rect& previous, const Rect& current) const;
  // The same test: equal static identities, or the very same shared object.
  bool same_test(const Same& other) const;
};

struct LayoutRead {
  std::optional<Same> same;  // absent: the standard test
  std::string key;
  uint64_t extra = 0;  // the registrar's word, carried along uninterpreted

  // Whether the answer moved from `previous` to `current` under this read's test.
  bool moved(const Answer& previous, const Answer& current) const;
};

// The answers a view can read.
struct LayoutRects {
  FxHashMap<std::string, Answer> rects;
  std::shared_ptr<const std::vector<Rect>> selection = std::make_shared<const std::vector<Rect>>();
};

// What the runtime keeps between commits: the reads of the last measure and the answers it gave.
struct LayoutSeen {
  std::vector<LayoutRead> reads;
  LayoutRects seen;
};

// The key that reads the selection boxes (its own answer is always absent), and the prefix of
// keys that read an element's box with scrolling applied.
inline constexpr std::string_view SELECTION_LAYOUT_KEY = "\x01selection";
inline constexpr std::string_view WINDOW_LAYOUT_PREFIX = "\x01window:";

// The standard test: moved by more than half a point in any component (NaN differences do not
// count), or present on one side only.
bool moved(const Answer& a, const Answer& b);

// Appends a read unless the list already holds the same read (equal key and the same test).
void note_read_at(std::vector<LayoutRead>& reads, std::string_view key, std::optional<Same> same, uint64_t extra);

namespace selection_rects {
// Two box lists differ when their lengths differ or a component moved by more than half a point.
bool boxes_moved(const std::vector<Rect>& a, const std::vector<Rect>& b);
}  // namespace selection_rects

}  // namespace vorn::layout_read
