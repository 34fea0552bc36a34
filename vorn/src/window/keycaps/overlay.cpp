/*
 * Draws keycaps and pointer ripples through a small runtime of its own, whose model is a Scene.
 * Key, chord and press calls only record into `keys` and `presses`; `frame` drops what has
 * expired, copies the rest into the Scene when it differs, and runs the runtime, where `view`
 * builds the elements. Record times and the `now` given to `frame` must share one clock, since
 * ages are plain differences between them.
 */
#include "vorn/src/window/keycaps/overlay.h"

#include <algorithm>

#include "vorn-motion/src/transition.h"
#include "vorn/src/text/edit/keys.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/shortcuts/parse.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::keycaps {

namespace {

using layout_engine::Dim;

// Longer than the one second in which `push` merges, so a cap that can still grow or count up has
// not expired yet.
constexpr double kCapLife = 1.5;
constexpr double kPressLife = 0.12;
constexpr size_t kCapsShown = 3;

// The enter scale is where an element starts and the exit scale where it ends, both at zero
// opacity. A cap grows in from 0.85 and fades out at full size; a ripple spreads from 0.4 to 2.2.
vorn_motion::transition::Transition fade(float enter_scale, float exit_scale) {
  vorn_motion::transition::Transition t;
  t.enter_spring = {0.3f, 0};
  t.exit_spring = {0.24f, 0};
  t.enter.opacity = 0;
  t.enter.scale = enter_scale;
  t.exit.opacity = 0;
  t.exit.scale = exit_scale;
  return t;
}

}  // namespace

el::El cap(uint64_t id, const std::string& label, bool dark) {
  const color::Color ink = dark ? color::Color{1, 1, 1, 1} : color::Color{0.008f, 0.008f, 0.008f, 1};
  const color::Color line = dark ? color::Color{1, 1, 1, 0.16f} : color::Color{0, 0, 0, 0.12f};
  const float fill = dark ? 0.010648f : 0.970299f;
  text::FontSpec font = el::text_spec::TextSpec::default_font();
  font.size = 18;
  font.weight = 600;
  return el::group()
      .key("cap-" + std::to_string(id))
      .px(12)
      .py(6)
      .border(1, line)
      .radius(9)
      .fill({fill, fill, fill, 0.96f})
      .box_shadow(el::Shadow{0, 4, 14, 0, {0, 0, 0, dark ? 0.40f : 0.18f}, false})
      .transition(fade(0.85f, 1))
      .child(el::text(label).font(font).color(ink));
}

el::El ripple(uint64_t id, float x, float y) {
  return el::group()
      .key("ripple-" + std::to_string(id))
      .pin(x - 14, y - 14, std::nullopt, std::nullopt)
      .size(28, 28)
      .radius(14)
      .fill({0.125f, 0.125f, 0.125f, 0.30f})
      .border(2, {1, 1, 1, 0.95f})
      .box_shadow(el::Shadow{0, 0, 6, 0, {0, 0, 0, 0.55f}, false})
      .transition(fade(0.4f, 2.2f));
}

el::El view(const Scene& scene) {
  std::optional<float> left, right, top, bottom;
  layout_engine::AlignKeyword align = layout_engine::AlignKeyword::FlexStart;
  switch (scene.corner) {
    case KeycapCorner::BottomLeft: left = 24, bottom = 24; break;
    // Pinning both sides at 0 stretches the column across the width, which gives the centre
    // alignment room to work. The corner cases pin one side and align the caps to it.
    case KeycapCorner::Bottom: left = 0, right = 0, bottom = 24, align = layout_engine::AlignKeyword::Center; break;
    case KeycapCorner::BottomRight: right = 24, bottom = 24, align = layout_engine::AlignKeyword::FlexEnd; break;
    case KeycapCorner::TopLeft: left = 24, top = 24; break;
    case KeycapCorner::Top: left = 0, right = 0, top = 24, align = layout_engine::AlignKeyword::Center; break;
    case KeycapCorner::TopRight: right = 24, top = 24, align = layout_engine::AlignKeyword::FlexEnd; break;
  }
  std::vector<el::El> caps;
  for (const auto& [id, label] : scene.caps) caps.push_back(cap(id, label, scene.dark));
  el::El column = el::group().key("caps").pin(left, top, right, bottom).children(std::move(caps));
  column.style.modify_cold([&](layout_engine::Style& s) {
    s.flex_direction = layout_engine::FlexDirection::Column;
    s.row_gap = Dim::points(8);
    s.align_items = {align, layout_engine::Safety::Default};
  });
  std::vector<el::El> children;
  children.push_back(std::move(column));
  for (const auto& [id, x, y] : scene.ripples) children.push_back(ripple(id, x, y));
  return el::group().w_full().h_full().children(std::move(children));
}

Overlay::Overlay(std::optional<KeycapCorner> corner, KeycapTheme theme_value, bool pointer, float width, float height,
                 float scale)
    : theme(theme_value) {
  Scene scene;
  // Without a corner the scene still needs a value, but `keys` stays empty below, so key and chord
  // calls do nothing and no cap is drawn.
  scene.corner = corner.value_or(KeycapCorner::BottomLeft);
  runtime = runtime::ModelRuntime<Scene>::make(
      std::move(scene), [](const Scene& s, runtime::cx::Cx&) { return view(s); }, false, width, height, scale);
  if (corner) keys.emplace();
  if (pointer) presses.emplace();
}

void Overlay::key(const edit::keys::KeyEvent& event, double t) {
  if (!keys) return;
  // A modifier's release has no label and adds no cap.
  if (auto label = key_label(event)) keys->push(std::move(label->first), label->second, t);
}

void Overlay::chord(const shortcuts::parse::Shortcut& shortcut, double t) {
  if (keys) keys->push(chord_label(shortcut), false, t);
}

void Overlay::press(double t, float x, float y) {
  if (presses) presses->push_back(Press{next_press++, x, y, t});
}

runtime::Runtime& Overlay::frame(bool auto_dark, double now, double step) {
  const bool dark = theme == KeycapTheme::Auto ? auto_dark : theme == KeycapTheme::Dark;
  decltype(Scene::caps) caps;
  if (keys) {
    // Age counts from the last update, so each merge extends a cap's life: one last touched at 2.0
    // goes at 3.5.
    std::erase_if(keys->caps, [&](const Cap& c) { return now - c.time >= kCapLife; });
    // With five caps `from` is 2 and the newest three are shown. Older ones stay in the list until
    // they expire.
    const size_t from = keys->caps.size() > kCapsShown ? keys->caps.size() - kCapsShown : 0;
    for (size_t i = from; i < keys->caps.size(); ++i) caps.emplace_back(keys->caps[i].id, keys->caps[i].shown());
  }
  decltype(Scene::ripples) ripples;
  if (presses) {
    std::erase_if(*presses, [&](const Press& p) { return now - p.time >= kPressLife; });
    for (const Press& p : *presses) ripples.emplace_back(p.id, p.x, p.y);
  }
  const Scene& scene = runtime->model;
  // The model is updated only when something visible changed. `shown` is compared, not the stored
  // label, so a change that does not alter the displayed text causes no update.
  if (caps != scene.caps || ripples != scene.ripples || dark != scene.dark) {
    runtime->update_if([&](Scene& s, el::tx::Tx&) {
      s.caps = std::move(caps);
      s.ripples = std::move(ripples);
      s.dark = dark;
      return true;
    });
  }
  // Runs even when the scene is unchanged, because enter and exit transitions still have to
  // advance by `step`. The returned runtime stays owned by the overlay.
  runtime->frame(step);
  return *runtime;
}

}  // namespace vorn::keycaps
