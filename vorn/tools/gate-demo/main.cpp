// gate-demo: small scenes that each hold one motion fault and one change that comes close to it
// without being one, for running the motion gate on a real window:
//
//   VORN_MOTION_GATE=f gate-demo --scene S --frames 90 [--snap s.png]
//
// Every scene changes at fixed frames of a 60 fps run (the first change at frame 30); nothing in
// it animates unless the scene says so.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/src/embed.h"
#include "vorn-motion/src/looping.h"
#include "vorn/src/app/builder/app.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/tooling/headless/headless.h"

VORN_EMBED_FILE(gate_demo_font_geist, GATE_DEMO_FONT_GEIST);
extern "C" const uint8_t gate_demo_font_geist[], gate_demo_font_geist_end[];

namespace {

using vorn::color::Color;
using vorn::el::El;

constexpr double kGateDemoFps = 60;

struct GateDemo {
  std::string scene = "still";
  int stage = 0;  // how many of the scene's change frames have passed
};

// The frames at which each scene changes.
std::vector<int> change_frames(const std::string& scene) {
  if (scene == "flicker") return {30, 31};
  if (scene == "z-order") return {30, 42, 60, 90};
  if (scene == "marked") return {30, 50, 51};
  if (scene == "still" || scene == "spinner") return {};
  return {30};
}

Color gray(float v, float a = 1) { return Color{v, v, v, a}; }

// A square of `size` points in a flat colour.
El tile(std::string key, Color fill, float size = 40) {
  return vorn::el::group().key(std::move(key)).size(size, size).fill(fill);
}

El row(std::vector<El> items) {
  return vorn::el::group().gap(24).padding(24).children(std::move(items));
}

// Nothing in the scene eases its changes: each lands in one frame.
El at_once(El e) {
  e.rare.deref_mut().instant = true;
  return e;
}

El view(const GateDemo& d, vorn::runtime::cx::Cx&) {
  const int s = d.stage;
  const Color blue{0.1f, 0.25f, 0.8f, 1}, red{0.8f, 0.1f, 0.1f, 1}, ink = gray(0.02f);
  std::vector<El> items;
  if (d.scene == "still") {
    items.push_back(tile("box", blue));
    items.push_back(vorn::el::text("Nothing moves").key("caption").color(ink));
  } else if (d.scene == "pop-in") {
    // Both appear at frame 30: one at once inside a shelf that does not animate what it holds,
    // one fading in as elements do by default.
    El shelf = at_once(vorn::el::group().key("shelf").size(40, 40));
    if (s >= 1) shelf = std::move(shelf).child(tile("popped", red));
    items.push_back(std::move(shelf));
    if (s >= 1) items.push_back(tile("faded", blue));
  } else if (d.scene == "jump") {
    // A row jumps with its label inside: one jump, the row's, carrying the label, which does not
    // get one of its own.
    items.push_back(at_once(vorn::el::group()
                                .key("carrier")
                                .padding(8)
                                .fill(gray(0.8f))
                                .absolute(24, s >= 1 ? 70 : 40)
                                .child(vorn::el::text("Label").key("rider").color(ink))));
  } else if (d.scene == "flicker") {
    // Both dip for one frame: by 0.35, which blinks, and by 0.25, which stays under the threshold
    // (in a shade close to the backdrop, so the window's picture hardly changes either).
    items.push_back(at_once(tile("deep", gray(0.7f)).opacity(s == 1 ? 0.65f : 1.0f)));
    items.push_back(at_once(tile("shallow", gray(0.7f)).opacity(s == 1 ? 0.75f : 1.0f)));
  } else if (d.scene == "text") {
    // Save becomes Done in one frame; Save growing into Saved keeps the word it had.
    items.push_back(at_once(vorn::el::text(s >= 1 ? "Done" : "Save").key("swapped").w(80).color(ink)));
    items.push_back(at_once(vorn::el::text(s >= 1 ? "Saved" : "Save").key("extended").w(80).color(ink)));
  } else if (d.scene == "z-order") {
    // Two overlapping cards trade places at frame 30 and trade back at 42 (0.2 s); two cards side
    // by side trade places at 60 and back at 90, which nobody can see.
    El a = at_once(tile("card-a", red, 80).absolute(40, 40));
    El b = at_once(tile("card-b", blue, 80).absolute(80, 60));
    const bool flipped = s == 1;
    items.push_back(flipped ? std::move(b) : std::move(a));
    items.push_back(flipped ? std::move(a) : std::move(b));
    El c = at_once(tile("card-c", gray(0.5f), 40).absolute(200, 40));
    El e = at_once(tile("card-d", gray(0.3f), 40).absolute(260, 40));
    const bool apart_flipped = s == 3;
    items.push_back(apart_flipped ? std::move(e) : std::move(c));
    items.push_back(apart_flipped ? std::move(c) : std::move(e));
  } else if (d.scene == "backdrop") {
    // A dark glow appears behind a band (its second shadow, which no element record describes):
    // the window changes where no element did. A tile beside it shifts its shade by less than a
    // step.
    El band = at_once(vorn::el::group().key("band").size(160, 40).fill(gray(0.9f)));
    band = std::move(band).box_shadow({0, 2, 4, 0, gray(0, 0.1f)});
    if (s >= 1) band = std::move(band).box_shadow({0, 0, 0, 24, gray(0.05f)});
    items.push_back(std::move(band));
    items.push_back(at_once(tile("shade", s >= 1 ? gray(0.502f) : gray(0.5f))));
  } else if (d.scene == "marked") {
    // The tile asks for its jump (mark 16), which the gate lets pass, but not for the dip of its
    // opacity at frame 50.
    El t = at_once(tile("marked", blue).ml(s >= 1 ? 40 : 0).opacity(s == 2 ? 0.5f : 1.0f));
    t.visual.cold.deref_mut().word = 16;
    items.push_back(std::move(t));
  } else if (d.scene == "spinner") {
    El spin = tile("spinner", blue, 24).loop_motion(vorn_motion::looping::LoopSpec{vorn_motion::looping::Spin{}, 1.0, 0});
    items.push_back(std::move(spin));
  }
  // Scenes of absolutely placed elements need no row around them.
  const bool placed = d.scene == "z-order" || d.scene == "jump";
  return (placed ? vorn::el::group().children(std::move(items)) : row(std::move(items)))
      .key("root")
      .w_full()
      .h_full()
      .fill(gray(0.9f));
}

vorn::app::App<GateDemo> declare() {
  vorn::app::AppSpec<GateDemo> spec;
  spec.title = "Gate demo";
  spec.init = [] { return GateDemo{}; };
  spec.view = view;
  spec.size = {320, 200};
  spec.fonts = {{gate_demo_font_geist, gate_demo_font_geist_end}};
  spec.sans = "Geist";
  spec.mono = "Geist";
  for (const char* name : {"still", "pop-in", "jump", "flicker", "text", "z-order", "backdrop", "marked", "spinner"})
    spec.scenes.push_back({name, [name = std::string(name)](GateDemo& d) { d.scene = name; }});
  spec.poll = [](GateDemo& d, vorn::el::tx::Tx& tx, double t) {
    const double frame = t * kGateDemoFps;
    int stage = 0;
    std::optional<int> next;
    for (const int f : change_frames(d.scene)) {
      if (frame + 1e-6 >= f) ++stage;
      else if (!next) next = f;
    }
    // A run that skips frames at rest still draws the next change.
    if (next) {
      const double wait = (*next / kGateDemoFps - t) * 1e9;
      tx.wake_after(std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(wait))));
    }
    if (stage == d.stage) return false;
    d.stage = stage;
    return true;
  };
  return vorn::app::App<GateDemo>(std::move(spec));
}

}  // namespace

int main() {
  vorn::tooling::headless::install<GateDemo>();
  declare().run();
  return 0;
}
