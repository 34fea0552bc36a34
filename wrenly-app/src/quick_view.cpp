/*
 * Builds the element tree of the Quick card from a Quick model and a Look. view derives the look
 * through card_look and passes both to card, which puts a header over a content block and a footer
 * row chosen by the alternative held in model.state. The model is only read while drawing; changes
 * go through the operations that pressing ties to the footer buttons, which run later on the Quick
 * handed to them at press time. No state is kept here between builds.
 */
#include "wrenly-app/src/quick_view.h"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/src/utf8.h"
#include "vorn/src/engine/runtime/cx.h"
#include "wrenly-app/src/home_view.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/ui.h"

namespace wrenly_app::quick {

namespace {

using vorn::el::El;
using vorn::el::tx::Tx;

constexpr lang::Pair kQuickSelectFirst{"Select some text first", "揀咗字先"};
constexpr lang::Pair kQuickSelectFirstBody{"Select what you wrote in any app, then press the keys again.",
                                           "喺任何 app 揀咗你寫嘅字，再撳一次呢組鍵。"};
constexpr lang::Pair kQuickWriteHere{"Write in Wrenly", "喺 Wrenly 寫"};
constexpr lang::Pair kQuickLetRead{"Let Wrenly read your selection", "俾 Wrenly 讀你揀咗嘅字"};
// settings.cpp keeps its own, slightly different wording of these steps in kLetReadLine, so a
// change to the permission steps has to be made in both.
constexpr lang::Pair kQuickLetReadBody{
    "macOS asks once. In System Settings, open Privacy & Security, then Accessibility, and switch Wrenly on. "
    "Wrenly reads a selection only when you press the keys.",
    "macOS 只會問一次。喺「系統設定」開「私隱與保安」，再入「輔助使用」，開啟 Wrenly。Wrenly "
    "只會喺你撳呢組鍵嗰陣先讀你揀咗嘅字。"};
constexpr lang::Pair kQuickOpenSettings{"Open Settings", "開啟設定"};
constexpr lang::Pair kQuickChecking{"Checking", "檢查緊"};
constexpr lang::Pair kQuickOpen{"Open", "開啟"};
constexpr lang::Pair kQuickCopy{"Copy", "複製"};
constexpr lang::Pair kQuickReplace{"Replace", "取代"};
constexpr lang::Pair kQuickNatural{"Already natural. Nothing to change.", "已經好自然，冇嘢要改。"};

El quick_spacer() { return vorn::el::group().grow(1); }

El quick_row() {
  return ui::align_items(vorn::el::group(), layout_engine::AlignKeyword::Center).w_full().gap(8);
}

El title_block(const ui::Palette& p, ui::Color body_color, std::string_view title, std::string_view body) {
  return ui::column(vorn::el::group())
      .w_full()
      .gap(4)
      .child(ui::text(title, ui::sans(16, 620, 0, -0.56f), p.ink))
      .child(ui::text(body, ui::sans(13, 450, 21), body_color).wrap().w_full());
}

// Words the remaining count by the kind of account: with remaining at 3, a per-day account gives
// "3 left today" and any other gives "3 left".
std::string allowance(const Look& look, const api::Account& account) {
  if (account.per_day) {
    return look.zh ? fmt::format("今日仲有 {} 次", account.remaining) : fmt::format("{} left today", account.remaining);
  }
  return look.zh ? fmt::format("仲有 {} 次", account.remaining) : fmt::format("{} left", account.remaining);
}

// The app name and the allowance are each left out when unknown: no grab, or a grab with an empty
// app name, gives no caption, and no account gives no count. The spacer is added regardless and
// pushes what follows it to the far end.
El header(const Look& look, const Quick& model, const ui::Palette& p) {
  vorn::text::FontSpec wordmark = ui::fraunces(16, 450, "'opsz' 48, 'SOFT' 50, 'WONK' 0");
  wordmark.line_height = 0;
  wordmark.letter_spacing = -0.16f;
  El row = quick_row().child(ui::mark(look, 17)).child(ui::text("Wrenly", wordmark, p.ink));
  if (model.grab && !model.grab->app.empty()) row = std::move(row).child(ui::caps(look, model.grab->app).ml(4));
  row = std::move(row).child(quick_spacer());
  if (model.account) row = std::move(row).child(ui::caps(look, allowance(look, *model.account)));
  return row;
}

// Attaches `operation` to a button unless the card is a demonstration.
El pressing(El button, const Quick& model, void (*operation)(Quick&, Tx&)) {
  if (model.is_scene) return button;
  // The handler captures only the function pointer, by value, and is given the live Quick when
  // pressed. Capturing `model` by reference instead would tie the button to an object that may be
  // gone by then.
  return std::move(button).on_press_tx<Quick>([operation](Quick& q, Tx& tx) { operation(q, tx); });
}

El checking_content(const Quick& model, const ui::Palette& p) {
  // One flowing paragraph, as the result is shown: a blank line between paragraphs becomes one
  // space, not two.
  const std::string shown = model.grab ? home_view::flat(model.grab->text) : std::string();
  // Keeps the bar within its track and visible from the start: progress 0 draws 2% of the width,
  // 0.5 draws half, and 1.2 draws the full width.
  const float fraction = std::clamp(model.progress, 0.02f, 1.0f);
  El track = vorn::el::group()
                 .w_full()
                 .h(3)
                 .radius(1.5f)
                 .fill(p.fill)
                 .child(vorn::el::group().h(3).w_frac(fraction).radius(1.5f).fill(p.accent));
  return ui::column(vorn::el::group())
      .w_full()
      .gap(14)
      .child(ui::text(shown, ui::sans(15.5f, 450, 24), p.ink).wrap().max_lines(5).w_full().opacity(0.45f))
      .child(std::move(track));
}

// Shows the first fix and only counts the rest. `check.fixes` must not be empty, since front() on
// an empty vector is undefined; ready_content tests that before calling.
El fix_box(const Look& look, const store::Check& check, bool zh, const ui::Palette& p) {
  const store::Fix& first = check.fixes.front();
  El box = ui::column(vorn::el::group())
               .key("quick-fix")
               .w_full()
               .px(13)
               .py(10)
               .gap(4)
               .radius(12)
               .fill(p.paper)
               .border(1, p.line)
               .child(home_view::pair(look, first.before, first.after, 13.5f));
  // The reason is taken in the card's language, falls back to the other when that one is blank,
  // and is left out when both are. With zh set, a zh of two spaces and an en of "Use the past
  // tense", the English line is shown.
  const std::string& own = zh ? first.zh : first.en;
  const std::string& other = zh ? first.en : first.zh;
  const std::string* reason = nullptr;
  if (!vorn::utf8::trim_white_space(own).empty()) reason = &own;
  else if (!vorn::utf8::trim_white_space(other).empty()) reason = &other;
  if (reason) box = std::move(box).child(ui::text(*reason, ui::sans(13, 470, 21), p.muted).wrap().w_full());
  // One fix adds no line, so "+ 0 more" never shows; three fixes give "+ 2 more in Wrenly".
  if (check.fixes.size() > 1) {
    const size_t more = check.fixes.size() - 1;
    box = std::move(box).child(
        ui::text(look.zh ? fmt::format("Wrenly 入面仲有 {} 個", more) : fmt::format("+ {} more in Wrenly", more),
                 ui::mono(11, 500), p.faint));
  }
  return box;
}

El ready_content(const Look& look, const store::Check& check, bool zh, const ui::Palette& p) {
  El content =
      ui::column(vorn::el::group())
          .w_full()
          .gap(14)
          .child(home_view::marked(look, home_view::marked_against(check), check.result, ui::sans(15.5f, 450, 24))
                     .key("quick-result")
                     .max_lines(7)
                     .w_full());
  // Any fix ends the method here, so the "Already natural" line never appears beside a fix box.
  // With no fixes but a changed text, neither is added and the result stands alone.
  if (!check.fixes.empty()) return std::move(content).child(fix_box(look, check, zh, p));
  // Compared without outer white space, so "Hello" against "Hello " still counts as unchanged.
  if (vorn::utf8::trim_white_space(check.original) == vorn::utf8::trim_white_space(check.result)) {
    content = std::move(content).child(ui::align_items(vorn::el::group(), layout_engine::AlignKeyword::Center)
                                           .gap(7)
                                           .child(ui::icon(ui::Icon::Check, p.green, 15))
                                           .child(ui::text(kQuickNatural.shown(look), ui::sans(13, 600, 0), p.ink)));
  }
  return content;
}

El trouble_box(const Quick& model, api::Trouble kind, const ui::Palette& p) {
  // A copy, so lowering its alpha to 10% leaves the palette's red as it is for the dot.
  ui::Color wash = p.red;
  wash.a = 0.10f;
  return vorn::el::group()
      .key("quick-trouble")
      .w_full()
      .px(13)
      .py(11)
      .gap(11)
      .radius(12)
      .fill(wash)
      .child(vorn::el::group().size(7, 7).radius(3.5f).fill(p.red).mt(7))
      .child(ui::text(api::say(kind, model.account, model.chinese), ui::sans(13, 520, 21), p.ink)
                 .wrap()
                 .grow(1)
                 .min_w(0));
}

}  // namespace

// `label` serves as both the drawn text and the element's label, so the two cannot drift apart.
// `keycap` is a drawn hint only: passing it binds no key, so changing a shortcut also takes a
// change where the key is handled.
El action(const Look& look, std::string_view key, std::string_view label, std::string_view keycap, bool primary) {
  const ui::Palette p = ui::pal(look);
  El button = ui::row(vorn::el::group())
                  .key(key)
                  .label(label)
                  .focusable(true)
                  .h(32)
                  .pl(13)
                  .pr(8)
                  .gap(8)
                  .radius(16)
                  .fill(primary ? ui::c("#2a4bd8") : p.fill)
                  .hover_color(primary ? ui::white(0.10f) : p.wash)
                  .press_scale(0.97f)
                  .cursor(ui::pointer())
                  .child(ui::text(label, ui::sans(13, primary ? 600 : 540), primary ? ui::white() : p.ink))
                  .child(ui::keycap(look, keycap, primary));
  button.role = "button";
  return button;
}

El card(const Look& look, const Quick& model) {
  const ui::Palette p = ui::pal(look);
  // These defaults stand when no branch below matches. A new alternative added to the state would
  // still compile without a branch here, and would draw the header over an empty content and
  // footer.
  El content = vorn::el::group();
  El footer = quick_row();
  if (std::holds_alternative<state::NoSelection>(model.state)) {
    content = title_block(p, p.muted, kQuickSelectFirst.shown(look), kQuickSelectFirstBody.shown(look));
    // The same keys are written again as kGlobalKeys in settings.cpp; the two strings must be
    // changed together.
    footer =
        std::move(footer)
            .child(ui::keycap(look, "Alt+Shift+K", false))
            .child(quick_spacer())
            .child(pressing(action(look, "quick-open", kQuickWriteHere.shown(look), "Ctrl+O", false), model, open));
  } else if (std::holds_alternative<state::NeedsPermission>(model.state)) {
    content = title_block(p, p.muted, kQuickLetRead.shown(look), kQuickLetReadBody.shown(look));
    footer =
        std::move(footer)
            .child(quick_spacer())
            .child(pressing(action(look, "quick-trust", kQuickOpenSettings.shown(look), "Enter", true), model, trust));
  } else if (std::holds_alternative<state::Checking>(model.state)) {
    content = checking_content(model, p);
    footer = std::move(footer)
                 .child(ui::text(kQuickChecking.shown(look), ui::mono(11.5f, 500), p.faint))
                 .child(quick_spacer())
                 .child(ui::keycap(look, "Esc", false));
  } else if (const auto* ready = std::get_if<state::Ready>(&model.state)) {
    content = ready_content(look, ready->check, model.chinese, p);
    // The key "quick-open" is also used in the NoSelection footer; only one branch runs per build,
    // so the two never meet in one tree.
    footer =
        std::move(footer)
            .child(home_view::score_chip(look, ready->check))
            .child(quick_spacer())
            .child(pressing(action(look, "quick-open", kQuickOpen.shown(look), "Ctrl+O", false), model, open))
            .child(pressing(action(look, "quick-copy", kQuickCopy.shown(look), "Ctrl+C", false), model, copy))
            .child(pressing(action(look, "quick-replace", kQuickReplace.shown(look), "Enter", true), model, replace));
  } else if (const auto* failed = std::get_if<state::Failed>(&model.state)) {
    content = trouble_box(model, failed->kind, p);
    footer = std::move(footer).child(quick_spacer()).child(ui::keycap(look, "Esc", false));
  }
  return ui::column(vorn::el::group())
      .key("quick")
      .w_full()
      .px(20)
      .pt(16)
      .pb(14)
      .gap(14)
      .radius(18)
      .fill(p.card)
      .border(1, p.line)
      .box_shadow({0, 18, 50, -8, ui::black(0.32f), false})
      .child(header(look, model, p))
      .child(std::move(content))
      .child(std::move(footer));
}

Look card_look(const Quick& model, const vorn::runtime::cx::Cx& cx) { return {cx.dark, model.chinese}; }

El view(const Quick& model, vorn::runtime::cx::Cx& cx) {
  const Look look = card_look(model, cx);
  return ui::column(vorn::el::group()).key("quick-root").w_full().h_full().child(card(look, model));
}

}  // namespace wrenly_app::quick
