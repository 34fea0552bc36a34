// The gallery's scenes and pages and its playground declaration.
#include "vorn/tools/playground-demo/gallery.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/src/embed.h"
#include "vorn/src/text/edit/keys.h"
#include "vorn/src/text/edit/text_edit.h"
#include "vorn/src/core/color/srgb.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/playground/playground.h"
#include "vorn/src/view/shortcuts/parse.h"

// The faces travel in the binary, so the pictures do not depend on the machine's fonts.
VORN_EMBED_FILE(playground_demo_font_geist, PLAYGROUND_DEMO_FONT_GEIST);
VORN_EMBED_FILE(playground_demo_font_geist_mono, PLAYGROUND_DEMO_FONT_GEIST_MONO);
// Each pair bounds one embedded font's bytes; declare() hands them over as a start and an end
// pointer.
extern "C" const uint8_t playground_demo_font_geist[], playground_demo_font_geist_end[];
extern "C" const uint8_t playground_demo_font_geist_mono[], playground_demo_font_geist_mono_end[];

namespace playground_demo {
namespace {

using vorn::color::Color;
using vorn::color::from_srgb8;
using vorn::el::El;
namespace keys = vorn::edit::keys;

// Takes and returns the element by value, so it can wrap a fresh group at the head of a builder
// chain.
El stacked(El e) {
  e.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return e;
}

const Color kInk = from_srgb8(24, 24, 28);
const Color kPaper = from_srgb8(246, 246, 249);

// The shadow is added after everything else is built, so the plain and shadowed cards differ in
// nothing but that.
El card(bool shadow) {
  El c = stacked(vorn::el::group())
             .key("card")
             .w(280)
             .padding(20)
             .gap(8)
             .radius(16)
             .fill(from_srgb8(255, 255, 255))
             .border(1, from_srgb8(220, 220, 226))
             .child(vorn::el::text("A card").key("card-title").color(kInk))
             .child(vorn::el::text("Cards hold one thing each.").wrap().color(from_srgb8(110, 110, 120)));
  if (shadow) c = std::move(c).shadow(8, 24, from_srgb8(0, 0, 0, 0.22f));
  return c;
}

// The flags are tested in order: long_list wins over home, and home over the single card. With all
// of them false the card without a shadow shows, which is why the "cards/plain" scene has nothing
// to set.
El view(const Gallery& g, vorn::runtime::cx::Cx&) {
  El body;
  if (g.long_list) {
    std::vector<El> rows;
    // Labels count from 1 and keys from 0: the first row is "Row 1" with key "row-0", the last
    // "Row 60" with key "row-59". Sixty rows of 24 ask for a height of 1440, more than the
    // window's 800 or the taller stage's 1180, so the list has something to scroll.
    for (int i = 0; i < 60; ++i)
      rows.push_back(vorn::el::text("Row " + std::to_string(i + 1)).key("row-" + std::to_string(i)).h(24).color(kInk));
    body = stacked(vorn::el::group()).key("rows").w_full().children(std::move(rows));
  } else if (g.home) {
    body = stacked(vorn::el::group())
               .key("home")
               .gap(12)
               .child(vorn::el::text("Home").key("home-title").color(kInk))
               .child(card(false));
  } else {
    body = card(g.shadow);
  }
  El gallery = vorn::el::group().key("gallery").w_full().h_full().padding(24).fill(kPaper).child(std::move(body));
  // The card keeps its own height instead of stretching down the window.
  gallery.style.modify_cold(
      [](layout_engine::Style& s) { s.align_items = {layout_engine::AlignKeyword::FlexStart, layout_engine::Safety::Default}; });
  return gallery;
}

// The counter story's own state.
struct Counter {
  // Has no lower bound: Down in the side column takes it below zero.
  int count = 0;
  bool large = false;
  std::vector<std::pair<double, int>> steps;  // (due time, step), in order
  vorn::edit::TextEdit note;
};

Counter fresh_counter(bool large) {
  Counter c;
  c.large = large;
  return c;
}

// The story object holds no data of its own; what changes lives in the Counter passed to each
// method. trigger() only queues timed steps, and tick() later carries them out.
class CounterStory : public vorn::playground::TypedStory<Gallery, Counter> {
 public:
  // The variant is an index into the list from variants(), so 1 means "Large"; reordering that
  // list means changing this test too.
  Counter make(const Gallery&, uint32_t variant) const override { return fresh_counter(variant == 1); }

  El view(Counter& c, vorn::runtime::cx::Cx&) const override {
    vorn::text::FontSpec font = vorn::el::text_spec::TextSpec::default_font();
    font.size = c.large ? 40 : 20;
    // The input is drawn from c.note, and on_edit returns the same field, so an edit lands in the
    // text the next view shows.
    El note = vorn::el::text_input(c.note, vorn::el::text_spec::TextSpec::default_font())
                  .key("counter-note")
                  .single_line()
                  .w(200)
                  .color(kInk)
                  .placeholder("Note", from_srgb8(150, 150, 160))
                  .on_edit<Counter>([](Counter& s) -> vorn::edit::TextEdit& { return s.note; });
    return stacked(vorn::el::group())
        .key("counter")
        .w_full()
        .h_full()
        .padding(24)
        .gap(12)
        .fill(kPaper)
        .child(vorn::el::text("Count " + std::to_string(c.count)).key("counter-value").font(font).color(kInk))
        .child(std::move(note));
  }

  std::optional<El> side(Counter& c, bool slot_focused, vorn::runtime::cx::Cx&) const override {
    return vorn::el::text(slot_focused ? "Up and Down change the count" : "Count " + std::to_string(c.count))
        .key("counter-side")
        .wrap();
  }
  bool side_takes_keys() const override { return true; }
  // Returns true only for the two keys it uses, so the caller can tell a handled key from one that
  // left the count alone.
  bool side_key(Counter& c, const keys::KeyEvent& event, vorn::el::tx::Tx&) const override {
    if (std::holds_alternative<keys::key::Up>(event.key)) ++c.count;
    else if (std::holds_alternative<keys::key::Down>(event.key)) --c.count;
    else return false;
    return true;
  }

  void trigger(Counter& c, char32_t key, double now) const override {
    // Restart replaces the whole state: the count returns to 0, the note is emptied and steps
    // still waiting are dropped. Only the size is carried over, so a Large counter stays Large.
    if (key == U'r') c = fresh_counter(c.large);
    if (key != U'x') return;
    // Pressed at 5.0, this queues (5.0, 1) and (5.2, 2). The first is due at once, the second 0.2
    // s later.
    c.steps.push_back({now, 1});
    c.steps.push_back({now + 0.2, 2});
  }
  // Runs the steps that have come due, then asks to be woken for the next one. The result says
  // whether any step ran.
  bool tick(Counter& c, vorn::el::tx::Tx& tx, std::vector<keys::KeyEvent>& stage_keys, double now) const override {
    bool changed = false;
    // A loop and not a single test, so a late tick catches up: at 5.3 both steps queued at 5.0 run
    // in one call, in queue order.
    while (!c.steps.empty() && c.steps.front().first <= now) {
      const int step = c.steps.front().second;
      c.steps.erase(c.steps.begin());
      // Step 1 raises the count; the other kind leaves it alone and goes out through stage_keys as
      // a typed "x".
      if (step == 1) ++c.count;
      else stage_keys.push_back(keys::KeyEvent::text("x"));
      changed = true;
    }
    // The loop stopped at a step later than now, so the delay is positive. It is rounded up to a
    // whole nanosecond because the cast alone would cut the fraction and could ask for a wake just
    // before the step is due.
    if (!c.steps.empty())
      tx.wake_after(std::chrono::nanoseconds(static_cast<int64_t>(std::ceil((c.steps.front().first - now) * 1e9))));
    return changed;
  }
  bool wants_frames() const override { return true; }
  std::vector<std::pair<char32_t, std::string>> triggers() const override { return {{U'r', "Restart"}, {U'x', "Twice"}}; }
  std::vector<std::string> variants() const override { return {"Small", "Large"}; }
};

vorn::playground::Playground<Gallery> gallery_playground() {
  vorn::playground::Playground<Gallery> p;
  p.page("about", [](const Gallery&, vorn::runtime::cx::Cx&) {
    return vorn::el::group()
        .key("about")
        .w_full()
        .h_full()
        .padding(24)
        .fill(kPaper)
        .child(vorn::el::text("A gallery of the framework's pieces.").wrap().color(kInk));
  });
  p.story("counter", std::make_shared<CounterStory>());
  // The name is that of the scene in declare(); the two strings have to stay the same for the
  // setting to reach that scene.
  p.stage("lists/long", vorn::playground::stage::Stage::Scroll);
  p.size("Phone", 390, 844).size("Tablet", 820, 1180);
  p.groups({"Pages"});
  p.with_open_bar();
  // The shortcut is parsed from text at run time, so a misspelling here shows when the program
  // starts, not when it is built.
  p.toggle(vorn::shortcuts::parse::Shortcut::from_str("ctrl+shift+p").value());
  return p;
}

}  // namespace

vorn::app::App<Gallery> declare() {
  vorn::app::AppSpec<Gallery> spec;
  spec.title = "Playground demo";
  spec.init = [] { return Gallery{}; };
  spec.view = view;
  spec.size = {1200, 800};
  spec.fonts = {{playground_demo_font_geist, playground_demo_font_geist_end},
                {playground_demo_font_geist_mono, playground_demo_font_geist_mono_end}};
  spec.sans = "Geist";
  spec.mono = "Geist Mono";
  // Each function sets at most one flag and leaves the others as they are; view() chooses the body
  // from the result.
  spec.scenes = {{"cards/plain", [](Gallery&) {}},
                 {"cards/shadow", [](Gallery& g) { g.shadow = true; }},
                 {"lists/long", [](Gallery& g) { g.long_list = true; }},
                 {"home", [](Gallery& g) { g.home = true; }}};
  vorn::app::App<Gallery> app(std::move(spec));
  app.playground(gallery_playground());
  return app;
}

}  // namespace playground_demo
