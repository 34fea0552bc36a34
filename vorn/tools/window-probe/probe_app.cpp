/*
 * Declares the probe's application and builds its element tree from the Probe state. The view only
 * reads that state; the edit, press and focus handlers change it, and the next tree shows the
 * change. The field, the press count and the background colour are the parts that vary, while the
 * row texts are fixed.
 */
#include "vorn/tools/window-probe/probe_app.h"

#include <string>
#include <vector>

#include "base/src/embed.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/text/engine/font_spec.h"

// The probe's text face travels in the binary, so its pictures do not depend on the machine.
VORN_EMBED_FILE(window_probe_font_geist, VORN_DEMO_FONT_GEIST);
extern "C" const uint8_t window_probe_font_geist[], window_probe_font_geist_end[];

namespace window_probe {
namespace {

using vorn::color::Color;
using vorn::el::El;

El column(El e) {
  e.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return e;
}

// Handlers take the Probe as an argument instead of capturing `probe`, which is const here.
El view(const Probe& probe, vorn::runtime::cx::Cx&) {
  const Color ink{0.9f, 0.9f, 0.92f, 1};
  El field = vorn::el::text_input(probe.field, {})
                 .key("field")
                 .single_line()
                 .w(300)
                 .h(28)
                 .border(1, Color{0.4f, 0.4f, 0.45f, 1})
                 .on_edit<Probe>([](Probe& p) -> vorn::edit::TextEdit& { return p.field; });
  // The label is built from the count, so a press changes the frame's pixels.
  El button = vorn::el::group()
                  .key("button")
                  .w(160)
                  .h(32)
                  .padding(6)
                  .child(vorn::el::text("Pressed " + std::to_string(probe.presses)).color(ink))
                  .on_press<Probe>([](Probe& p) { ++p.presses; });
  button.visual.fill = Color{0.2f, 0.3f, 0.6f, 1};
  El hover = vorn::el::group().key("hover").w(80).h(40).as_pointer_region();
  hover.visual.fill = Color{0.5f, 0.25f, 0.2f, 1};
  El top = vorn::el::group().gap(12).child(std::move(button)).child(std::move(hover));

  // 200 rows of height 20 ask for 4000 in a list 220 high, so there is plenty to scroll. Texts
  // count from 1 and keys from 0: "Row 1" has the key "row-0".
  std::vector<El> rows;
  for (int i = 0; i < 200; ++i) {
    rows.push_back(vorn::el::text("Row " + std::to_string(i + 1)).key("row-" + std::to_string(i)).color(ink).h(20));
  }
  El list = column(vorn::el::group().key("list").h(220).w_full().children(std::move(rows)));
  list.rare.deref_mut().scroll = false;  // read from the top, not stuck to its end: the fixture's wheel moves it

  El root = column(vorn::el::group())
                .key("root")
                .w_full()
                .h_full()
                .padding(20)
                .gap(12)
                .child(std::move(field))
                .child(std::move(top))
                .child(std::move(list));
  // Focus picks the background, so gaining or losing it shows in the picture.
  root.visual.fill = probe.focused ? Color{0.08f, 0.08f, 0.1f, 1} : Color{0.12f, 0.12f, 0.14f, 1};
  return root;
}

}  // namespace

vorn::app::App<Probe> declare() {
  vorn::app::AppSpec<Probe> spec;
  spec.title = "Window probe";
  spec.init = [] {
    Probe probe;
    probe.field.focused = true;  // the window opens with its field taking keys
    return probe;
  };
  spec.view = view;
  spec.size = {640, 400};
  spec.fonts = {{window_probe_font_geist, window_probe_font_geist_end}};
  // Both families name the embedded face.
  spec.sans = "Geist";
  spec.mono = "Geist";
  vorn::app::App<Probe> app(std::move(spec));
  app.on_focus = [](Probe& p, bool focused, vorn::el::tx::Tx&) { p.focused = focused; };
  return app;
}

}  // namespace window_probe
