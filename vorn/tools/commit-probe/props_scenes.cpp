// Scenes of apply's property phase: colour changes (a shadow list shrinking from three to one),
// a named element handing over to another, and text revealed word by word as it grows.
#include <fmt/format.h>

#include "vorn-motion/src/scene/property.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tools/commit-probe/probe_scene.h"

namespace commit_probe {
namespace {

using vorn::el::El;
using vorn::color::Color;
using vorn::runtime::Runtime;
using vorn::runtime::types::Node;
using vorn_motion::props::PropId;

// The colour a property shows now: its track's, else the node's own.
std::string shown(const Runtime& rt, const Node& n, uint16_t prop, Color own) {
  return rt.color(n.id, PropId{prop}, 5, own).hex();
}

// Starts with a comma and leaves the object open, because main inserts the result just before the
// closing brace of a finished line.
std::string colours(const Runtime& rt, const Node& n) {
  std::string out = fmt::format(R"(,"fill":"{}","shadows":[)", shown(rt, n, 64, n.visual.fill));
  const auto& shadows = n.visual.cold->shadows;
  // Shadow k reads property 69 + k, so the cap of four keeps the ids within 69 to 72. The count
  // comes from the node's own list, not from the tracks.
  for (size_t k = 0; k < std::min<size_t>(shadows.size(), 4); ++k) {
    out += fmt::format(R"({}"{}")", k ? "," : "", shown(rt, n, static_cast<uint16_t>(69 + k), shadows[k].color));
  }
  return out + "]";
}

std::string words(const Runtime& rt, const Node& n) {
  const auto state = rt.motion.reveal_states.find(n.id);
  // A node without reveal state adds no fields, so its line keeps the common form.
  if (state == rt.motion.reveal_states.end()) return {};
  std::string out = fmt::format(R"(,"scheduled":{},"words":[)", state->second.scheduled);
  for (size_t k = 0; k < state->second.words.size(); ++k) {
    const auto& [at, time] = state->second.words[k];
    out += fmt::format("{}[{},{}]", k ? "," : "", at, num(time));
  }
  return out + "]";
}

// The fixed key gives both texts the path root/t, so the longer one updates the same element
// instead of entering as a new one.
El revealing(std::string text) {
  El t = vorn::el::text(std::move(text)).key("t").w(300).h(20);
  t.text_mut().pace = 0.1f;
  return t;
}

}  // namespace

std::optional<Scene> props_scene(std::string_view name) {
  if (name == "colors") {
    auto view = [](Color fill, size_t shadows, Color ink) {
      El e = card("a", fill, 40);
      // The vertical offset grows with k: three shadows sit at 2, 4 and 6.
      for (size_t k = 0; k < shadows; ++k) e = std::move(e).box_shadow({0, 2.0f * float(k + 1), 4, 0, ink, false});
      return column({std::move(e)});
    };
    Scene s;
    s.before = [=] { return view(kRed, 3, kGrey); };
    s.after = [=] { return view(kBlue, 3, kRed); };
    // Only the shadow count differs from `after`; fill and ink stay the same.
    s.again = [=] { return view(kBlue, 1, kRed); };
    // main commits `again` before drawing the first sample at or past this time, so the 0.1 line
    // already comes from the third view.
    s.again_at = 0.1;
    s.extra = colours;
    return s;
  }
  if (name == "match") {
    Scene s;
    // The two named cards have different keys, so only the matched id links them.
    s.before = [=] { return column({card("top", kGrey, 30), named(card("small", kRed, 20))}); };
    s.after = [=] { return column({named(card("large", kBlue, 80)), card("top", kGrey, 30)}); };
    s.extra = [](const Runtime& rt, const Node& n) { return fmt::format(R"(,"fill":"{}")", shown(rt, n, 64, n.visual.fill)); };
    return s;
  }
  if (name == "reveal") {
    Scene s;
    s.before = [] { return column({}); };
    s.after = [] { return column({revealing("one two three")}); };
    // Keeps the first three words unchanged and appends two, 0.05 s after the text entered.
    s.again = [] { return column({revealing("one two three four five")}); };
    s.again_at = 0.05;
    s.extra = words;
    return s;
  }
  // An empty result lets scene_named go on to the flight scenes and then its own.
  return std::nullopt;
}

}  // namespace commit_probe
