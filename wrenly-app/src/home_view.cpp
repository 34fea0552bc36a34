/*
 * Builds the small parts that the home tabs put together: the struck-out and corrected pair, the
 * reason under it, the result text with its changes marked, the score chip, and the toast. Marked
 * text takes one path: both versions are flattened to single spaces, compared, and the ranges
 * found become styled spans over the flattened result. The functions keep no state; they read the
 * look and the check, fix or app passed in, and return new elements.
 */
#include "wrenly-app/src/home_view.h"

#include <fmt/format.h>

#include "base/src/utf8.h"
#include "vorn-motion/src/transition.h"
#include "vorn/src/core/text_span/span.h"
#include "wrenly-app/src/app.h"
#include "wrenly-app/src/diff.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/ui.h"

namespace wrenly_app::home_view {

namespace {

// Every visible text of this module: English, then Cantonese.
constexpr lang::Pair kTranslatedFrom{"ZH", "中"};
constexpr lang::Pair kTranslatedTo{"EN", "英"};
constexpr std::string_view kArrow = "→";

bool blank(std::string_view text) { return vorn::utf8::trim_white_space(text).empty(); }


// The toast fades where it stands: in over 0.3 s, out over 0.24 s, and a leaving toast takes
// no input.
vorn_motion::transition::Transition fade() {
  vorn_motion::transition::Transition t;
  t.enter_spring = {0.3f, 0};
  t.exit_spring = {0.24f, 0};
  t.enter.opacity = 0;
  t.exit.opacity = 0;
  t.inert_on_exit = true;
  return t;
}

}  // namespace

// Turns each run of white space into one space and drops it at both ends: "  a \n b " becomes "a
// b". A space is only noted when met and written once another character follows, which is why none
// is left at the end.
std::string flat(std::string_view text) {
  std::string out;
  bool gap = false;
  for (size_t at = 0; at < text.size();) {
    const vorn::utf8::Char ch = vorn::utf8::decode(text, at);
    if (vorn::utf8::is_white_space(ch.code)) {
      // White space before the first character sets no gap, so the result cannot start with a
      // space.
      gap = !out.empty();
    } else {
      if (gap) out += ' ';
      gap = false;
      out.append(text.substr(at, ch.length));
    }
    at += ch.length;
  }
  return out;
}

std::vector<El> why(const Look& look, const store::Fix& fix) {
  const std::string& preferred = look.zh ? fix.zh : fix.en;
  const std::string& other = look.zh ? fix.en : fix.zh;
  // Falls back to the other language when the preferred explanation is blank, since a reason in
  // the other language is better than none.
  const std::string& chosen = blank(preferred) ? other : preferred;
  // An empty list lets callers pass the result straight to `children` and get no blank line when
  // there is no reason in either language.
  if (blank(chosen)) return {};
  std::vector<El> line;
  line.push_back(ui::text(chosen, ui::sans(13.5f, 470, 21), ui::pal(look).muted).wrap().w_full());
  return line;
}

// The gap and the arrow scale with the text: size 16 gives a gap of 7.2 and an arrow of 13.76. The
// strike covers `before` from 0 to its length in bytes.
El pair(const Look& look, std::string_view before, std::string_view after, float size) {
  const ui::Palette p = ui::pal(look);
  ui::Color strike = p.red;
  strike.a = 0.7f;
  return ui::wrapping_row(vorn::el::group())
      .gap(0.45f * size)
      .child(ui::text(before, ui::sans(size, 450), p.faint).strike(0, uint32_t(before.size()), strike))
      .child(ui::text(kArrow, ui::sans(0.86f * size, 450), p.faint))
      .child(ui::text(after, ui::sans(size, 620), p.ink));
}

// The ranges are positions in `after`, so the caller must draw exactly the string it passes here;
// even one space removed later would shift the marks.
std::vector<vorn::text::span::Span> added_marks(const Look& look, std::string_view before, std::string_view after) {
  const ui::Palette p = ui::pal(look);
  ui::Color wash = p.accent;
  wash.a = p.dark ? 0.16f : 0.09f;
  std::vector<vorn::text::span::Span> spans;
  for (const diff::Range& r : diff::added(before, after)) {
    vorn::text::span::Span span;
    span.start = uint32_t(r.start);
    span.end = uint32_t(r.end);
    span.weight = 560;
    span.color = p.accent;
    span.highlight = wash;
    span.highlight_pad = 2;
    spans.push_back(span);
  }
  return spans;
}

// A translated check is compared with its own result, which yields no marks: against a text in
// another language nearly everything would count as added. The view points into the check, which
// must outlive it.
std::string_view marked_against(const store::Check& check) {
  return check.translated ? check.result : check.original;
}

El marked(const Look& look, std::string_view before, std::string_view after, const vorn::text::FontSpec& font) {
  std::string shown = flat(after);
  // Uses the flattened text on both sides, so a changed line break is not marked as an edit. The
  // spans must be made before `shown` is moved into the element on the next line.
  std::vector<vorn::text::span::Span> spans = added_marks(look, flat(before), shown);
  return vorn::el::rich(std::move(shown), std::move(spans)).font(font).color(ui::pal(look).ink).avoid_orphans();
}

El score_chip(const Look& look, const store::Check& check) {
  const ui::Palette p = ui::pal(look);
  const std::string left = check.translated ? std::string(kTranslatedFrom.shown(look)) : fmt::format("{}", check.from);
  const std::string right = check.translated ? std::string(kTranslatedTo.shown(look)) : fmt::format("{}", check.to);
  El chip = ui::row(vorn::el::group()).h(20).px(7).gap(4).radius(6).fill(p.fill);
  // An unchanged score is shown once: from 8 to 8 reads "8", from 6 to 9 reads "6 → 9". A
  // translation has no such case and always shows both languages.
  if (check.translated || check.from != check.to) {
    chip = std::move(chip)
               .child(ui::text(left, ui::mono(11, 500), p.faint))
               .child(ui::text(kArrow, ui::mono(11, 500), p.faint));
  }
  return std::move(chip).child(ui::text(right, ui::mono(11, 650), p.accent));
}

std::optional<El> toast(const Look& look, const App& app) {
  if (!app.toast) return std::nullopt;
  const ui::Palette p = ui::pal(look);
  El pill = ui::row(vorn::el::group())
                .key("toast")
                .h(34)
                .px(14)
                .gap(8)
                .radius(17)
                .fill(p.ink)
                .box_shadow({0, 6, 18, 0, ui::black(0.22f), false})
                .transition(fade())
                .child(ui::icon(ui::Icon::Check, p.paper, 14))
                .child(ui::text(app.toast->text, ui::sans(12.5f, 600), p.paper));
  // The outer row only places the pill and lets input through, so the strip around the toast does
  // not block the page under it.
  return ui::row(vorn::el::group()).key("toast-at").pin(0, std::nullopt, 0, 26).pass_through().child(std::move(pill));
}

}  // namespace wrenly_app::home_view
