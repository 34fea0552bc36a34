// The demonstration window: what it shows and how it changes.
#include "vorn/samples/demo/demo.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/src/embed.h"
#include "vorn/src/core/color/srgb.h"
#include "vorn/src/view/el/el.h"

// The demonstration's own text faces travel in the binary, so its pictures do not depend on the
// machine's fonts (only the Chinese line falls back to an installed face).
VORN_EMBED_FILE(vorn_demo_font_geist, VORN_DEMO_FONT_GEIST);
VORN_EMBED_FILE(vorn_demo_font_geist_mono, VORN_DEMO_FONT_GEIST_MONO);
extern "C" const uint8_t vorn_demo_font_geist[], vorn_demo_font_geist_end[];
extern "C" const uint8_t vorn_demo_font_geist_mono[], vorn_demo_font_geist_mono_end[];

namespace vorn_demo {

namespace {

using vorn::color::Color;
using vorn::color::from_srgb8;
using vorn::el::El;

El box(Color fill, float size) {
  El e = vorn::el::group().size(size, size);
  e.visual.fill = fill;
  e.visual.radii = {8, 8, 8, 8};
  return e;
}

// Lays the group's children out top to bottom.
El column(El e) {
  e.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return e;
}

El view(const Demo& demo, vorn::runtime::cx::Cx&) {
  const Color ink = demo.dark ? from_srgb8(236, 236, 240) : from_srgb8(24, 24, 28);
  const Color card_fill = demo.dark ? from_srgb8(36, 36, 42) : from_srgb8(255, 255, 255);

  El heading = vorn::el::text("Vorn demo").key("heading").color(ink);
  heading.visual.opacity = demo.focused ? 1.0f : 0.5f;
  El paragraph = vorn::el::text("A card, a list and a flight.\n这是一行中文，用来检查字形回退。").key("paragraph").wrap().color(ink);

  // One name in both places: when the box changes parent, the new box starts where the old one
  // was drawn and flies to its new place, changing colour on the way.
  El flyer = box(demo.moved ? from_srgb8(232, 90, 60) : from_srgb8(60, 120, 232), 40).key("flyer");
  flyer.rare.deref_mut().match_name = vorn::Rc<std::string>::make("flyer");
  El left = vorn::el::group().key("left").w(120).h(56).gap(8);
  El right = vorn::el::group().key("right").w(120).h(56).gap(8);
  if (demo.moved) right = std::move(right).child(std::move(flyer));
  else left = std::move(left).child(std::move(flyer));
  El columns = vorn::el::group().key("columns").gap(16).child(std::move(left)).child(std::move(right));

  std::vector<El> rows;
  for (int i = 0; i < 200; ++i) rows.push_back(vorn::el::text("Row " + std::to_string(i + 1)).key("row-" + std::to_string(i)).color(ink));
  El list = column(vorn::el::group().key("list").h(120).w_full().children(std::move(rows)));
  list.rare.deref_mut().scroll = false;  // a scroll viewport read from the top: it does not stick to its end
  list.visual.cold.deref_mut().edge_fade = std::array<float, 4>{0, 24, 0, 24};

  El faded = vorn::el::group().key("faded").gap(8).child(box(from_srgb8(120, 200, 120), 24)).child(box(from_srgb8(200, 120, 200), 24));
  faded.visual.opacity = 0.6f;

  El card = column(vorn::el::group())
                .key("demo-card")
                .padding(20)
                .gap(12)
                .w_full()
                .border(1, demo.dark ? from_srgb8(70, 70, 80) : from_srgb8(220, 220, 226))
                .shadow(6, 18, from_srgb8(0, 0, 0, 0.18f))
                .child(std::move(heading))
                .child(std::move(paragraph))
                .child(std::move(columns))
                .child(std::move(list))
                .child(std::move(faded));
  card.visual.fill = card_fill;
  card.visual.radii = {16, 16, 16, 16};
  El root = vorn::el::group().key("root").w_full().h_full().padding(24).child(std::move(card));
  root.visual.fill = demo.dark ? from_srgb8(18, 18, 22) : from_srgb8(242, 242, 246);
  return root;
}

}  // namespace

vorn::app::App<Demo> declare() {
  vorn::app::AppSpec<Demo> spec;
  spec.title = "Vorn demo";
  spec.init = [] { return Demo{}; };
  spec.view = view;
  spec.size = {640, 400};
  spec.fonts = {{vorn_demo_font_geist, vorn_demo_font_geist_end},
                {vorn_demo_font_geist_mono, vorn_demo_font_geist_mono_end}};
  spec.sans = "Geist";
  spec.mono = "Geist Mono";
  spec.scenes = {{"start", [](Demo&) {}},
                 {"moved", [](Demo& d) { d.moved = true; }},
                 {"dark", [](Demo& d) { d.dark = true; }}};
  spec.poll = [](Demo& d, vorn::el::tx::Tx& tx, double t) {
    if (!d.tape) {
      // Five seconds of motion, in at most a megabyte.
      d.tape.emplace(vorn::rewind::tape::Tape(5.0, size_t(1) << 20));
      tx.rewind = std::optional<vorn::rewind::Rewind>(*d.tape);
    }
    if (d.moved) return false;
    if (t < 0.5) {
      // Frames at rest are not all drawn (headless runs jump over them): the move asks for a
      // frame of its own.
      tx.wake_after(std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil((0.5 - t) * 1e9))));
      return false;
    }
    d.moved = true;
    return true;
  };
  vorn::app::App<Demo> app(std::move(spec));
  app.on_focus = [](Demo& d, bool focused, vorn::el::tx::Tx&) { d.focused = focused; };
  return app;
}

}  // namespace vorn_demo
