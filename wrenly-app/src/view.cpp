// The main window's view: the two interface-wide flags, the page, the toast, and the still life of
// a desktop that the Quick card's demonstrations are shown on.
#include <string>
#include <vector>

#include "vorn/src/engine/runtime/cx.h"
#include "vorn/src/core/text_span/span.h"
#include "vorn/src/tooling/headless/chrome.h"
#include "wrenly-app/src/check_view.h"
#include "wrenly-app/src/declare.h"
#include "wrenly-app/src/demo.h"
#include "wrenly-app/src/home_view.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/quick_view.h"
#include "wrenly-app/src/settings.h"
#include "wrenly-app/src/ui.h"

namespace wrenly_app {
namespace {

using vorn::el::El;

constexpr lang::Pair kNewMessage{"New Message", "新郵件"};
constexpr lang::Pair kTo{"To:", "收件人："};
constexpr lang::Pair kSubject{"Subject:", "標題："};
constexpr std::string_view kRecipient = "m.chan@harbourline.example";
constexpr std::string_view kProjectSubject = "Project timeline";

// The colour is a fixed hex value, not one from the palette: the mail window is white in the light
// and the dark look alike, so its text must stay dark in both.
El label(std::string_view text, std::string_view hex) {
  return vorn::el::text(std::string(text)).font(ui::sans(13, 450)).color(ui::c(hex));
}

El header_row(std::string_view name, std::string_view value) {
  return ui::align_items(vorn::el::group(), layout_engine::AlignKeyword::Center)
      .gap(8)
      .child(label(name, "#8a8a8a"))
      .child(label(value, "#1d1d1f"));
}

// A hairline, 1 high and as wide as its parent. It is translucent black, so `alpha` sets its
// strength: 0.08 under the title bar, 0.06 between the header rows.
El divider(float alpha) { return vorn::el::group().w_full().h(1).fill(ui::black(alpha)); }

El dot(std::string_view hex) { return vorn::el::group().size(12, 12).radius(6).fill(ui::c(hex)); }

// An empty filler that takes up free width. One on either side of the window title gets an equal
// share, which pushes the title to the middle.
El grow() { return vorn::el::group().grow(1); }

// The letter as the mail program shows it: the grabbed text selected from its first to its last
// byte, or the sample letter unselected.
El letter(const quick::Quick& card) {
  std::vector<vorn::text::span::Span> spans;
  std::string text = demo::letter(demo::Letter::Draft);
  // With a grab, its text replaces the sample letter before the selection is measured, so the span
  // covers what is really drawn. Without one, `spans` stays empty and nothing is highlighted.
  if (card.grab) {
    text = card.grab->text;
    vorn::text::span::Span selected;
    selected.start = 0;
    // The end is a count of bytes, not of characters: a grabbed "中" gives 3. It has to be taken
    // before `text` is moved into the element below.
    selected.end = uint32_t(text.size());
    selected.highlight = ui::c("#b4d5fe");
    selected.highlight_pad = 1;
    spans.push_back(selected);
  }
  return vorn::el::rich(std::move(text), std::move(spans))
      .font(ui::sans(14, 430, 22))
      .color(ui::c("#1d1d1f"))
      .w_full()
      .mt(6);
}

El mail_window(const Look& look, const quick::Quick& card) {
  // The dots take 3 × 12 plus two gaps of 8, which is 52; the empty box at the far end has that
  // same width. A change to the dots or the gap needs a new width there.
  El title = ui::align_items(vorn::el::group(), layout_engine::AlignKeyword::Center)
                 .w_full()
                 .h(40)
                 .px(14)
                 .gap(8)
                 .child(dot("#ff5f57"))
                 .child(dot("#febc2e"))
                 .child(dot("#28c840"))
                 .child(grow())
                 .child(label(kNewMessage.shown(look), "#6b6b6b"))
                 .child(grow())
                 .child(vorn::el::group().w(52));  // balances the dots, so the title sits in the middle
  El body = ui::column(vorn::el::group())
                .px(22)
                .py(14)
                .gap(10)
                .child(header_row(kTo.shown(look), kRecipient))
                .child(divider(0.06f))
                .child(header_row(kSubject.shown(look), kProjectSubject))
                .child(divider(0.06f))
                .child(letter(card));
  return ui::column(vorn::el::group())
      .absolute(220, 372)
      .size(840, 520)
      .radius(12)
      .fill(ui::white())
      .box_shadow({0, 24, 60, -12, ui::black(0.35f), false})
      .child(std::move(title))
      .child(divider(0.08f))
      .child(std::move(body));
}

// The mail window and the card share a vertical centre line at x = 640: 220 + 840 / 2 and 370 +
// 540 / 2. Moving or resizing one alone breaks that. The card is added after the window.
El desktop(const Look& look, const quick::Quick& card) {
  return vorn::el::group()
      .key("desk")
      .w_full()
      .h_full()
      .fill(ui::c("#31476b"))
      .linear_gradient(2.6f, {{{0, ui::c("#22304f")}, {0.55f, ui::c("#3d5a86")}, {1, ui::c("#c98f72")}}})
      .child(mail_window(look, card))
      .child(vorn::el::group().key("quick-at").absolute(370, 64).w(540).child(quick::card(look, card)))
      .child(vorn::el::group().size(0, 0).fill(ui::pal(look).paper));
}

}  // namespace

// A positive inset reported by the runtime wins. Otherwise the value is worked out from the window
// buttons by the headless chrome, so the title bar still keeps their room free when the runtime
// reports none.
float leading_inset(const vorn::runtime::cx::Cx& cx) {
  if (cx.chrome_insets.values[0] > 0) return cx.chrome_insets.values[0];
  return vorn::tooling::Chrome{kWindowButtons, false}.titlebar_inset();
}

// Only the System theme follows `cx.dark`. Otherwise the look is dark unless the theme is Light,
// whatever the desktop says.
Look main_look(const App& app, const vorn::runtime::cx::Cx& cx) {
  return {app.theme == Theme::System ? cx.dark : app.theme != Theme::Light, app.zh()};
}

// A running Quick demonstration replaces the whole view, so neither a page nor the toast is built
// while `app.quick` is set.
El view(const App& app, vorn::runtime::cx::Cx& cx) {
  const Look look = main_look(app, cx);
  if (app.quick) return desktop(look, *app.quick);

  // The order sets the precedence: an open session hides the settings page even while
  // `settings_open` is true, and the home page shows only when neither is there.
  El page = app.session         ? check_view::view(look, app, *app.session, leading_inset(cx))
            : app.settings_open ? settings::view(look, app, cx)
                                : home_view::view(look, app, cx);
  return ui::column(vorn::el::group())
      .key("root")
      .w_full()
      .h_full()
      .fill(ui::pal(look).paper)
      .child(std::move(page))
      .children(home_view::toast(look, app));
}

}  // namespace wrenly_app
