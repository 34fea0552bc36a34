#pragma once
// The keycaps overlay: a small scene of its own, run by a runtime of its own, that shows the
// script's keys and chords as caps in a corner and its presses as ripples. Its paint list is drawn
// over each finished output frame, so it never shows in the application's tree.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "vorn/src/view/el/el.h"
#include "vorn/src/window/keycaps/keycaps.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::keycaps {

struct Press {
  uint64_t id = 0;
  float x = 0, y = 0;  // output points
  double time = 0;
};

// The overlay runtime's model.
struct Scene {
  std::vector<std::pair<uint64_t, std::string>> caps;         // (id, shown label), oldest first
  std::vector<std::tuple<uint64_t, float, float>> ripples;   // (id, x, y)
  bool dark = false;
  KeycapCorner corner = KeycapCorner::BottomLeft;
};

el::El view(const Scene& scene);
el::El cap(uint64_t id, const std::string& label, bool dark);
el::El ripple(uint64_t id, float x, float y);

class Overlay {
 public:
  // Caps only with a corner, ripples only with `pointer`; the runtime takes the output's viewport.
  Overlay(std::optional<KeycapCorner> corner, KeycapTheme theme, bool pointer, float width, float height, float scale);

  void key(const edit::keys::KeyEvent& event, double t);
  void chord(const shortcuts::parse::Shortcut& chord, double t);
  void press(double t, float x, float y);
  // Brings the scene up to script time `now` and advances the overlay's clock by `step` seconds;
  // the caller draws the returned runtime's paint list over the frame.
  runtime::Runtime& frame(bool auto_dark, double now, double step);

  std::unique_ptr<runtime::ModelRuntime<Scene>> runtime;
  std::optional<Keycaps> keys;
  std::optional<std::vector<Press>> presses;
  uint64_t next_press = 0;
  KeycapTheme theme = KeycapTheme::Auto;
};

}  // namespace vorn::keycaps
