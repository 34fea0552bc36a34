#pragma once
// Views for apply's tests: keyed boxes in a column, committed through the real runtime.
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime::testing {

inline el::El box(std::string key, color::Color fill = {}) {
  el::El b = el::group().key(key).w(40).h(20);
  b.visual.fill = fill;
  return b;
}
inline el::El column(std::vector<el::El> rows) {
  el::El c = el::group().key("root").children(std::move(rows));
  c.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return c;
}
// Commits `view` with `tx`.
inline void show(Window& w, std::function<el::El()> view, el::tx::Tx tx) {
  *w.view = [view = std::move(view)](cx::Cx&) { return view(); };
  w.rt->commit(tx);
}
inline void show(Window& w, std::function<el::El()> view) { show(w, std::move(view), w.rt->transaction()); }
// Colours pass through the animation's lanes and come back a few ulps off.
inline bool near(const std::optional<color::Color>& a, const color::Color& b) {
  return a && std::abs(a->r - b.r) < 1e-4f && std::abs(a->g - b.g) < 1e-4f && std::abs(a->b - b.b) < 1e-4f &&
         std::abs(a->a - b.a) < 1e-4f;
}
inline bool travels(const Runtime& rt, vorn_motion::props::NodeId id) {
  return std::any_of(rt.flights.travel_rects.begin(), rt.flights.travel_rects.end(), [&](const auto& e) { return e.first == id; });
}

}  // namespace vorn::runtime::testing
