// The home page: its title bar with the tabs, and the welcome screen of an empty timeline.
#include <fmt/format.h>

#include "vorn/src/engine/runtime/cx.h"
#include "wrenly-app/src/app.h"
#include "wrenly-app/src/declare.h"
#include "wrenly-app/src/home_view.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/ui.h"

namespace wrenly_app::home_view {
namespace {

using layout_engine::AlignKeyword;

constexpr lang::Pair kChecks{"Checks", "紀錄"};
constexpr lang::Pair kLessons{"Lessons", "學習"};
constexpr lang::Pair kSettings{"Settings", "設定"};
constexpr lang::Pair kSettingsHelp{"Settings  Ctrl+,", "設定  Ctrl+,"};
constexpr lang::Pair kNewCheck{"New check", "新檢查"};
// The help text and `kOrSelect` both stop at "press" because the shortcut is added after them, so
// a translation of either has to end where a key name can follow.
constexpr lang::Pair kNewCheckHelp{"Write something new  Ctrl+N\nOr select text in any app and press",
                                   "寫新內容  Ctrl+N\n或者喺任何 app 揀咗字，再撳"};
constexpr lang::Pair kWelcome{"Write the way you think.", "照你諗嘅方式寫。"};
constexpr lang::Pair kWelcomeLine{
    "English, Chinese, or both in one sentence. Wrenly makes it natural English, and tells you why in a line.",
    "寫英文、中文，或者一句入面兩樣都有。Wrenly 幫你改成自然嘅英文，再用一句講返點解。"};
constexpr lang::Pair kOrSelect{"Or select text in any app and press", "或者喺任何 app 揀咗字，再撳"};
// The one spelling of the shortcut for this page: `bar` appends it to the help of the New check
// button and `empty` draws it as a keycap.
constexpr std::string_view kGlobalKeys = "Alt+Shift+K";

// Index 0 is Checks and 1 is Lessons. The same numbers pick the label, the icon and the value the
// press stores in `lessons_tab`, so a third tab would need more than a new index. Pressing the tab
// already shown stores the value it had.
El tab(const Look& look, size_t index, bool shown, size_t count) {
  const ui::Palette p = ui::pal(look);
  const std::string_view label = index == 0 ? kChecks.shown(look) : kLessons.shown(look);
  const ui::Color color = shown ? p.ink : p.muted;
  El el = ui::row(vorn::el::group())
              .key(fmt::format("tab-{}", index))
              .label(label)
              .toggled(shown)
              .h(26)
              .px(10)
              .gap(6)
              .radius(8)
              .cursor(ui::pointer())
              .press_scale(0.97f);
  // The tabs are one choice out of two, so each carries the radio role along with its toggled
  // state, not the role of a plain button.
  el.role = "radio";
  // Only the tab not shown reacts to hover; the shown one already has the chip fill.
  el = shown ? std::move(el).fill(ui::segment_chip_fill(look)) : std::move(el).hover_color(p.wash);
  el = std::move(el)
           .child(ui::icon(index == 0 ? ui::Icon::Lines : ui::Icon::Book, color, 15))
           .child(ui::text(label, ui::sans(12.5f, shown ? 600 : 500), color));
  // A zero is left out, so a new user sees bare tab names.
  if (count > 0) el = std::move(el).child(ui::text(fmt::format("{}", count), ui::mono(11.5f, 500), p.faint));
  return std::move(el).on_press<App>([index](App& a) { a.lessons_tab = index == 1; });
}

// Learned lessons do not count: seven lessons with two learned give 5. This builds and sorts the
// full lesson list each time the bar is built, whichever tab is open.
size_t open_lessons(const App& app) {
  size_t open = 0;
  for (const store::Lesson& lesson : app.store.lessons()) open += lesson.learned ? 0 : 1;
  return open;
}

}  // namespace

El bar(const Look& look, const App& app, float inset) {
  const ui::Palette p = ui::pal(look);
  vorn::text::FontSpec name = ui::fraunces(19, 450, "'opsz' 48, 'SOFT' 50, 'WONK' 0");
  name.letter_spacing = -0.19f;
  // The Checks number is the size of the stored list, not the number of tiles the timeline draws,
  // which has its own limit. The Lessons number covers only the open ones.
  El tabs = ui::align_items(vorn::el::group(), AlignKeyword::Center)
                .key("tabs")
                .h(30)
                .padding(2)
                .gap(2)
                .radius(10)
                .fill(ui::segment_track_fill(look))
                .child(tab(look, 0, !app.lessons_tab, app.store.checks.size()))
                .child(tab(look, 1, app.lessons_tab, open_lessons(app)));
  // The empty growing group at the end of this chain takes up the free width, which pushes what is
  // added later to the far side of the bar: the `left` text if there is one, then the settings and
  // New check buttons.
  El el = ui::title_bar(inset, 10)
              .child(ui::mark(look, 20))
              .child(ui::text("Wrenly", name, p.ink).mr(8))
              .child(std::move(tabs))
              .child(vorn::el::group().grow(1));
  if (std::optional<std::string> left = app.left()) el = std::move(el).child(ui::caps(look, *left).key("left").mr(4));
  // The button shows only a gear, so the label is what gives it a name in words. Its radius of 17
  // is half of 34, which makes the hover wash a circle.
  El settings = ui::row(vorn::el::group())
                    .key("settings-open")
                    .label(kSettings.shown(look))
                    .help(kSettingsHelp.shown(look))
                    .focusable(true)
                    .size(34, 34)
                    .radius(17)
                    .hover_color(p.wash)
                    .cursor(ui::pointer())
                    .press_scale(0.94f)
                    .child(ui::icon(ui::Icon::Gear, p.muted, 18))
                    .on_press<App>([](App& a) { a.open_settings(); });
  // The role is a field and not a chained call, so the element has to be held in a variable before
  // it joins the bar.
  settings.role = "button";
  return std::move(el)
      .child(std::move(settings))
      .child(ui::primary("new-check", kNewCheck.shown(look), ui::Icon::Pencil)
                 .help(fmt::format("{} {}", kNewCheckHelp.shown(look), kGlobalKeys))
                 .on_press<App>([](App& a) { a.new_check(); }));
}

El empty(const Look& look) {
  const ui::Palette p = ui::pal(look);
  vorn::text::FontSpec title = ui::fraunces(40, 340, ui::kNumberFace);
  // The same ratios as the other large titles: 40 × 1.05 = 42 for the line height and 40 × -0.03 =
  // -1.2 for the spacing.
  title.line_height = 42;
  title.letter_spacing = -1.2f;
  El el = ui::column(vorn::el::group())
              .key("empty")
              .w_full()
              .grow(1)
              .gap(10)
              .pb(60)
              .child(ui::mark(look, 44).mb(10))
              .child(ui::text(kWelcome.shown(look), title, p.ink))
              .child(ui::text(kWelcomeLine.shown(look), ui::sans(15, 450, 24), p.muted).mb(14))
              .child(ui::primary("new-check-empty", kNewCheck.shown(look), ui::Icon::Pencil).on_press<App>([](App& a) {
                a.new_check();
              }))
              .child(ui::align_items(vorn::el::group(), AlignKeyword::Center)
                         .gap(7)
                         .mt(12)
                         .child(ui::text(kOrSelect.shown(look), ui::sans(12.5f, 480), p.faint))
                         .child(ui::keycap(look, kGlobalKeys, false)));
  // In a column, `align_items` centres the children across the width and `justify_content` centres
  // them down the height. The second has an effect only because the column grows to fill the space
  // under the bar.
  el.style.modify_cold([](layout_engine::Style& s) {
    s.align_items = {AlignKeyword::Center};
    s.justify_content = {layout_engine::ContentKeyword::Center};
  });
  return el;
}

El view(const Look& look, const App& app, vorn::runtime::cx::Cx& cx) {
  // The tab is tested first, so an empty store shows the welcome screen only under Checks; under
  // Lessons, `lessons` shows its own empty text.
  El content = app.lessons_tab ? lessons(look, app) : app.store.checks.empty() ? empty(look) : timeline(look, app);
  return ui::column(vorn::el::group())
      .key("home")
      .w_full()
      .h_full()
      .child(bar(look, app, leading_inset(cx)))
      .child(std::move(content));
}

}  // namespace wrenly_app::home_view
