// Scenes of elements that travel across a commit: rows of a growth stack arriving in a new order
// (each moved row is displaced by its jump and glides back, which shows in its offset), and
// flights: a named element handing over to its successor, and an entering element launched
// from a window point.
#include <algorithm>

#include <fmt/format.h>

#include "vorn/src/view/el/growth.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tools/commit-probe/probe_scene.h"

namespace commit_probe {
namespace {

using vorn::el::El;
using vorn::runtime::Runtime;
using vorn::runtime::types::Node;

// A growth stack holding rows of the given keys and heights, in that order.
El stack(std::vector<std::pair<std::string, float>> rows) {
  std::vector<El> children;
  for (auto& [key, height] : rows) children.push_back(card(std::move(key), kGrey, height));
  El s = column(std::move(children)).key("stack");
  s.rare.deref_mut().growth = vorn::el::Owned<vorn::el::GrowthSpec>::make();
  return column({std::move(s)});
}

// The fill shown, whether the node is in flight, and whether a launch record carries it.
std::string flying(const Runtime& rt, const Node& n) {
  const bool travels = std::any_of(rt.flights.travel_rects.begin(), rt.flights.travel_rects.end(),
                                   [&](const auto& e) { return e.first == n.id; });
  return fmt::format(R"(,"fill":"{}","travels":{},"launched":{})",
                     rt.color(n.id, vorn_motion::props::PaintProp::FillColor, 5, n.visual.fill).hex(), travels,
                     rt.flights.launches.is_launched(n.id));
}

}  // namespace

std::optional<Scene> flight_scene(std::string_view name) {
  if (name == "reorder") {
    Scene s;
    s.before = [] { return stack({{"a", 40}, {"b", 30}, {"c", 20}}); };
    s.after = [] { return stack({{"c", 20}, {"a", 40}, {"b", 30}}); };
    return s;
  }
  if (name == "flight") {
    Scene s;
    s.before = [=] { return column({card("top", kGrey, 30), named(card("small", kRed, 20))}); };
    s.after = [=] {
      return column({card("top", kGrey, 30), named(card("large", kBlue, 60)), card("badge", kRed, 16)});
    };
    // The badge enters with its top-left corner on a point near the window's bottom right.
    s.before_second = [](Runtime& rt) { rt.flights.launches.requests.push_back({"root/badge", {300, 250}}); };
    s.extra = flying;
    return s;
  }
  return std::nullopt;
}

}  // namespace commit_probe
