// The panel beside an answered check: the score, the fixes with the choice of teacher (or the
// teacher's praise), the rewrite choices, and the actions pinned under them.
#include <array>
#include <span>

#include <fmt/format.h>

#include "wrenly-app/src/check_view.h"
#include "wrenly-app/src/home_view.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/ui.h"
#include "wrenly-app/src/voices.h"

namespace wrenly_app::check_view {
namespace {

using layout_engine::AlignKeyword;

constexpr lang::Pair kTranslated{"Translated", "譯好咗"};
constexpr lang::Pair kSoundsNatural{"Sounds natural", "自然度"};
constexpr lang::Pair kChineseToEnglish{"Chinese to English", "中文譯做英文"};
// Each language's text needs its `{}`. The pattern goes through `fmt::runtime`, so the compiler
// does not check it, and a malformed one throws when the panel is built.
constexpr lang::Pair kFrom{"from {}", "原本 {}"};
constexpr lang::Pair kWhatChanged{"What changed", "改咗乜"};
constexpr lang::Pair kAgainNote{"Another teacher explains it again. That uses one check.", "換個老師再解釋一次，用一次額度。"};
constexpr lang::Pair kWritingTo{"Writing to", "寫俾邊個"};
constexpr lang::Pair kMakeIt{"Make it", "改成"};
constexpr lang::Pair kRewriteNote{"A rewrite uses one check. Undo is free.", "改寫一次用一次額度，還原唔使。"};
constexpr lang::Pair kCopy{"Copy", "複製"};
constexpr lang::Pair kCopyHelp{"Copy the natural version  Ctrl+C", "複製自然版  Ctrl+C"};
constexpr lang::Pair kUndo{"Undo the rewrite", "還原改寫"};
constexpr lang::Pair kRemove{"Remove this check", "刪除呢個檢查"};

El note(const Look& look, std::string_view text) {
  return ui::text(std::string(text), ui::sans(11.5f, 450), ui::pal(look).faint).wrap().w_full();
}

// Draws the big number, an optional remark beside it and a bar. A check going from 62 to 88 shows
// 88, "from 62" and a bar filled to 0.88 of its width. A translation names the language change
// instead of an earlier score, and equal scores get no remark.
El score_block(const Look& look, const store::Check& check) {
  const ui::Palette p = ui::pal(look);
  vorn::text::FontSpec number = ui::fraunces(60, 340, "'opsz' 144, 'SOFT' 40, 'WONK' 0");
  number.line_height = 63;
  number.letter_spacing = -1.8f;
  El score = ui::align_items(vorn::el::group(), AlignKeyword::FlexEnd)
                 .w_full()
                 .gap(10)
                 .child(ui::text(fmt::format("{}", check.to), number, p.ink).key("score"));
  if (check.translated) {
    score = std::move(score).child(ui::caps(look, kChineseToEnglish.shown(look)).mb(11));
  } else if (check.from != check.to) {
    score = std::move(score).child(ui::caps(look, fmt::format(fmt::runtime(kFrom.shown(look)), check.from)).mb(11));
  }
  // The width is `to` divided by 100 with no clamp here, so the fill relies on a score between 0
  // and 100.
  El track = vorn::el::group().w_full().h(4).radius(2).fill(p.fill).child(
      vorn::el::group().h(4).radius(2).fill(p.accent).w_frac(float(check.to) / 100.0f));
  return ui::column(vorn::el::group())
      .w_full()
      .gap(8)
      .child(ui::caps(look, check.translated ? kTranslated.shown(look) : kSoundsNatural.shown(look)))
      .child(std::move(score))
      .child(std::move(track));
}

// `plain` comes from `panel` and means the check is neither a rewrite nor followed by one. Only
// then are the teacher row and the note about its cost shown; the list of fixes appears either
// way.
El fixes_block(const Look& look, const store::Check& check, bool plain, bool busy) {
  const ui::Palette p = ui::pal(look);
  El block = ui::column(vorn::el::group()).w_full().gap(10).child(ui::caps(look, kWhatChanged.shown(look)));
  if (plain) {
    std::vector<std::string_view> names;
    // Names are gathered in the order of `VOICES`, because the press handler uses the segment's
    // index to look up the key in that same table. Filtering or sorting one without the other
    // would ask the wrong teacher.
    for (const voices::Voice& v : voices::VOICES) names.push_back(v.name.shown(look));
    // A voice missing from the table selects `names.size()`, one past the last segment, so no
    // teacher is highlighted rather than a wrong one.
    const size_t selected = voices::index_of(check.voice).value_or(names.size());
    // `busy` changes only the opacity here. The handler stays attached, so what a press does
    // during a running check is decided in `explain_as`.
    block = std::move(block).child(ui::segments(look, "teacher", names, selected, [](App& a, size_t i) {
                                     a.explain_as(voices::VOICES[i].key);
                                   }).opacity(busy ? 0.5f : 1));
  }
  for (size_t n = 0; n < check.fixes.size(); ++n) {
    const store::Fix& fix = check.fixes[n];
    // Cards are keyed by position, "fix-0", "fix-1" and so on, which keeps the keys distinct even
    // when two fixes hold the same words.
    block = std::move(block).child(ui::column(vorn::el::group())
                                       .key(fmt::format("fix-{}", n))
                                       .w_full()
                                       .px(14)
                                       .py(12)
                                       .gap(5)
                                       .radius(12)
                                       .fill(p.paper)
                                       .border(1, p.line)
                                       .child(home_view::pair(look, fix.before, fix.after, 14))
                                       .children(home_view::why(look, fix)));
  }
  if (plain) block = std::move(block).child(note(look, kAgainNote.shown(look)));
  return block;
}

// Gives the chosen teacher's praise for a check with nothing to fix. Rewrites and translations get
// none, since an empty list of fixes there does not mean the user's own English needed no change.
// A voice that is not in the table also gives nothing, which protects the lookup that follows.
std::optional<El> teacher_says(const Look& look, const store::Check& check) {
  const std::optional<size_t> voice = voices::index_of(check.voice);
  if (!check.fixes.empty() || check.style || check.translated || !voice) return std::nullopt;
  const voices::Voice& v = voices::VOICES[*voice];
  return ui::column(vorn::el::group())
      .key("teacher-says")
      .w_full()
      .gap(10)
      .child(ui::caps(look, v.name.shown(look)))
      .child(
          ui::text(std::string(v.praise.shown(look)), ui::sans(13.5f, 470, 21), ui::pal(look).muted).wrap().w_full());
}

// Two rows of two chips for one four-entry group of the rewrite table.
El chip_grid(const Look& look, std::span<const api::Label> group, const store::Check& check, bool busy) {
  // `group` must hold at least four entries, as `subspan` does not check its range: row 0 takes
  // entries 0 and 1, row 1 takes entries 2 and 3.
  El grid = ui::column(vorn::el::group()).w_full().gap(8);
  for (size_t row = 0; row < 2; ++row) {
    El line = vorn::el::group().w_full().gap(8);
    for (const api::Label& entry : group.subspan(row * 2, 2)) {
      // `check.style` is optional, and an absent value equals no key, so a check without a style
      // leaves every chip inactive.
      line = std::move(line).child(chip(look, entry.key, entry.en, entry.zh, check.style == entry.key, busy));
    }
    grid = std::move(grid).child(std::move(line));
  }
  return grid;
}

// Requires `session.open`, which is dereferenced without a test. `panel` places this row outside
// its scroller, so the buttons stay in view however long the list of fixes grows.
El actions(const Look& look, const Session& session) {
  const store::Check& check = *session.open;
  El row = ui::align_items(vorn::el::group(), AlignKeyword::Center)
               .key("actions")
               .w_full()
               .px(24)
               .pt(12)
               .pb(22)
               .gap(8)
               .child(ui::primary("copy", kCopy.shown(look), ui::Icon::Copy)
                          .grow(1)
                          .help(kCopyHelp.shown(look))
                          .on_press_tx<App>([](App& a, vorn::el::tx::Tx& tx) { a.copy(tx); }));
  // Undo appears when there is an earlier result to return to, or when the open check is itself a
  // rewrite. In the second case, with `rewrites` empty, the button is faded to 0.4 because this
  // screen holds nothing to go back to.
  if (!session.rewrites.empty() || check.style) {
    row = std::move(row).child(ui::round(look, "undo", kUndo.shown(look), ui::Icon::Undo)
                                   .opacity(session.rewrites.empty() ? 0.4f : 1)
                                   .on_press<App>([](App& a) { a.undo_rewrite(); }));
  }
  return std::move(row).child(
      ui::round(look, "remove", kRemove.shown(look), ui::Icon::Trash, ui::pal(look).red).on_press<App>([](App& a) {
        a.remove_open();
      }));
}

}  // namespace

// Builds one rewrite choice, and `active` marks the style the open check was written in. As with
// the teacher row, `busy` only fades the chip, and a press still reaches `rewrite`.
El chip(const Look& look, std::string_view key, std::string_view en, std::string_view zh, bool active, bool busy) {
  const ui::Palette p = ui::pal(look);
  // An inactive chip still has a border one unit wide, only fully transparent, so switching a chip
  // on or off does not change its size.
  ui::Color fill = p.fill, border = ui::black(0);
  if (active) {
    fill = p.accent;
    // The tint is twice as strong on the dark palette, 0.22 against 0.11. Only the alpha changes,
    // so the hue follows the accent colour.
    fill.a = p.dark ? 0.22f : 0.11f;
    border = p.accent;
    border.a = 0.55f;
  }
  const std::string_view label = look.zh ? zh : en;
  // The press handler captures its own `std::string` made from `key`, because it runs after this
  // call has returned and a captured view could then point at text that is gone.
  El el = ui::row(vorn::el::group())
              .key(fmt::format("style-{}", key))
              .label(label)
              .focusable(true)
              .grow(1)
              .h(34)
              .gap(6)
              .radius(10)
              .cursor(ui::pointer())
              .press_scale(0.97f)
              .hover_color(p.wash)
              .border(1, border)
              .fill(fill)
              .opacity(busy ? 0.5f : 1)
              .child(ui::text(std::string(label), ui::sans(12.5f, active ? 640 : 540), p.ink))
              .on_press<App>([style = std::string(key)](App& a) { a.rewrite(style); });
  // The chip is assembled from a plain row, so its role is set by hand; together with the label
  // above it tells assistive tools that this is a button and what it is called.
  el.role = "button";
  return el;
}

// Call this only with a result open, as `view` does; `session.open` is dereferenced at once. The
// element is rebuilt from the session on each call and keeps no state of its own.
El panel(const Look& look, const Session& session) {
  const ui::Palette p = ui::pal(look);
  const store::Check& check = *session.open;
  const bool busy = session.checking();
  // Both tests are needed. The style tells that the result on screen is a rewrite, while a
  // non-empty `rewrites` tells that this screen has already replaced a result, even if the one now
  // open has no style.
  const bool plain = !check.style && session.rewrites.empty();

  El body = ui::column(vorn::el::group())
                .key("panel-body")
                .w_full()
                .px(24)
                .pt(26)
                .pb(18)
                .gap(24)
                .child(score_block(look, check));
  // Fixes and praise exclude each other. `teacher_says` may return nothing, in which case the
  // score is followed directly by the rewrite choices.
  if (!check.fixes.empty()) {
    body = std::move(body).child(fixes_block(look, check, plain, busy));
  } else {
    body = std::move(body).children(teacher_says(look, check));
  }
  // The order of `api::STYLES` carries meaning: entries 0 to 3 go under "Writing to" and entries 4
  // to 7 under "Make it". The table needs at least eight entries, and a ninth would not be shown.
  const std::span<const api::Label> styles(api::STYLES);
  body = std::move(body)
             .child(ui::column(vorn::el::group())
                        .w_full()
                        .gap(10)
                        .child(ui::caps(look, kWritingTo.shown(look)))
                        .child(chip_grid(look, styles.first(4), check, busy)))
             .child(ui::column(vorn::el::group())
                        .w_full()
                        .gap(10)
                        .child(ui::caps(look, kMakeIt.shown(look)))
                        .child(chip_grid(look, styles.subspan(4, 4), check, busy))
                        .child(note(look, kRewriteNote.shown(look))));

  // Only the body sits in the scroller. The hairline at the left edge is positioned absolutely, so
  // it takes no room in the column.
  El frame = ui::column(vorn::el::group())
                 .key("panel")
                 .w(348)
                 .h_full()
                 .fill(p.card)
                 .child(vorn::el::group().absolute(0, 0).w(1).h_full().fill(p.line))
                 .child(ui::scroller(vorn::el::group(), 14).key("panel-scroll").child(std::move(body)))
                 .child(actions(look, session));
  // The panel keeps its width in a narrow window; the sheet beside it gives way instead.
  frame.style.modify_cold([](layout_engine::Style& s) { s.flex_shrink = 0; });
  return frame;
}

}  // namespace wrenly_app::check_view
