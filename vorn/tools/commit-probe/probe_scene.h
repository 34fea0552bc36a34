#pragma once
// A commit-probe scene: the view of each commit, and what a line reports beyond the frame.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/src/view/el/el.h"

namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::types { class Node; }

namespace commit_probe {

struct Scene {
  std::function<vorn::el::El()> before, after;
  // A third view, committed once when sampling reaches `again_at` seconds.
  std::function<vorn::el::El()> again;
  double again_at = 0;
  // Run on the runtime between the first commit and the second (requests a handler would queue).
  std::function<void(vorn::runtime::Runtime&)> before_second;
  // Fields appended to each line, each starting with a comma.
  std::function<std::string(const vorn::runtime::Runtime&, const vorn::runtime::types::Node&)> extra;
};

inline constexpr vorn::color::Color kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kGrey{0.2f, 0.2f, 0.2f, 0.5f};

// The scenes' building blocks: a column keyed "root", and a filled card 120 wide.
inline vorn::el::El column(std::vector<vorn::el::El> rows) {
  vorn::el::El c = vorn::el::group().key("root").children(std::move(rows));
  c.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return c;
}
inline vorn::el::El card(std::string key, vorn::color::Color fill, float height) {
  vorn::el::El e = vorn::el::group().key(key).w(120).h(height);
  e.visual.fill = fill;
  return e;
}

// `e` carrying the matched id "card", which hands it over to the next element carrying it.
inline vorn::el::El named(vorn::el::El e) {
  e.rare.deref_mut().match_name = vorn::Rc<std::string>::make("card");
  return e;
}

// A number rounded to 4 decimals in its shortest form; -0 prints as 0.
std::string num(double v);

// The scenes of colours, named handover and word reveals: colors, match, reveal.
std::optional<Scene> props_scene(std::string_view name);
// Rows of a growth stack in a new order, and element flights: reorder, flight.
std::optional<Scene> flight_scene(std::string_view name);

}  // namespace commit_probe
