// The check screen's frame, its title bar, and the sheet: the editor while writing, the answer
// once it is there, and the progress block and trouble note that appear in every state.
#include "wrenly-app/src/check_view.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/src/utf8.h"
#include "vorn/src/core/handler_states/states.h"
#include "vorn/src/text/edit/keys.h"
#include "vorn/src/view/el/input_spec.h"
#include "wrenly-app/src/home_view.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/ui.h"

namespace wrenly_app::check_view {
namespace {

using layout_engine::AlignKeyword;

// The key is named as Linux applications name it ("Esc").
constexpr lang::Pair kBack{"Back  Esc", "返回  Esc"};
constexpr lang::Pair kNewCheck{"New check", "新檢查"};
constexpr lang::Pair kPlaceholder{"Write or paste here. English, Chinese or both.",
                                  "喺度寫，或者貼上。英文、中文、兩樣一齊都得。"};
constexpr lang::Pair kCheck{"Check", "檢查"};
constexpr lang::Pair kChecking{"Checking", "檢查緊"};
constexpr lang::Pair kAsking{"Asking the teacher", "問緊老師"};
// The `{}` receives the style's name and must stay in both languages, as the pattern is only
// parsed at run time.
constexpr lang::Pair kRewriting{"Rewriting: {}", "改寫緊：{}"};
constexpr lang::Pair kAlreadyNatural{"Already natural. Nothing to change.", "已經好自然，冇嘢要改。"};
constexpr lang::Pair kNatural{"Natural", "自然版"};
constexpr lang::Pair kYours{"Yours", "原文"};
constexpr lang::Pair kEdit{"Edit", "修改"};
constexpr lang::Pair kEditHelp{"Change your text and check again", "改返你寫嘅字，再檢查一次"};
// Measured in characters as `characters` counts them, not in bytes, so it must not be compared
// with `text.size()`.
constexpr size_t kLimit = api::kMaxTextChars;


El spacer() { return vorn::el::group().grow(1); }

El centred_row(El el) { return ui::align_items(std::move(el), AlignKeyword::Center); }

// With a result open the heading is that check's title; otherwise it is "New check", and the
// remaining allowance is added on the right if `left` has one to give. The allowance is therefore
// visible just while a draft is being written.
El bar(const Look& look, const App& app, const Session& session, float inset) {
  const std::string heading =
      session.open ? title(*session.open, app.zone(), app.zh()) : std::string(kNewCheck.shown(look));
  El el = page_bar(look, inset, heading).child(spacer());
  if (!session.open) {
    if (std::optional<std::string> left = app.left()) el = std::move(el).child(ui::caps(look, *left).key("left"));
  }
  return el;
}

// Stale handlers may outlive the session they were built for; they then edit nothing that shows.
vorn::edit::TextEdit& editor_of(App& app) {
  // Static because the function returns a reference, which must stay valid when there is no
  // session to take the editor from.
  static vorn::edit::TextEdit none;
  return app.session ? app.session->edit : none;
}

// Appends the draft, the progress block while a check runs, and the bottom row, in that order.
// `sheet` depends on the bottom row being last.
void editing(const Look& look, const Session& session, std::vector<El>& out) {
  const ui::Palette p = ui::pal(look);
  const std::string_view text = session.edit.text();
  const size_t count = characters(text);
  const bool busy = session.checking();
  // Blank text, text over the limit and a running check all make this false; exactly `kLimit`
  // characters still pass. It only sets the button's opacity, while the button and Ctrl+Enter call
  // `run` regardless, so a rule added here alone would not stop a send.
  const bool ready = !vorn::utf8::trim_white_space(text).empty() && count <= kLimit && !busy;

  // Two kinds of Enter are told apart here. With the command modifier the key handler starts the
  // check and returns true; any other key returns false and carries on to the editor. A plain
  // Enter arrives as a submit and is turned into a line break, so a draft can have several
  // paragraphs. The submit handler tests the session because it may run after the screen has
  // closed.
  El input = ui::text_selection(look, vorn::el::text_input(session.edit, ui::sans(17, 440, 27)))
                 .key("draft")
                 .w_full()
                 .min_h(250)
                 .color(p.ink)
                 .placeholder(kPlaceholder.shown(look), p.faint)
                 .on_edit<App>(editor_of)
                 .on_input_key<App>([](App& a, const vorn::edit::keys::KeyEvent& k, vorn::el::tx::Tx&) {
                   if (!std::holds_alternative<vorn::edit::keys::key::Enter>(k.key) || !k.cmd) return false;
                   a.run();
                   return true;
                 })
                 .on_submit<App>([](App& a, vorn::el::tx::Tx&) {
                   if (a.session) a.session->edit.insert("\n");
                 });
  // The editor is offered each paste first, so one longer than a check can hold is cut to fit.
  input.rare.deref_mut().input->paste = vorn::el::make_callback<bool(vorn::states::States&, const vorn::clipboard::content::ClipboardContent&,
                                                    vorn::el::tx::Tx&)>(
      [](vorn::states::States& s, const vorn::clipboard::content::ClipboardContent& content, vorn::el::tx::Tx&) {
        return s.get<App>().paste_draft(content.text.view());
      });
  if (busy) input = std::move(input).opacity(0.45f).pass_through();
  out.push_back(std::move(input));
  if (std::optional<El> block = progress(look, session)) out.push_back(std::move(*block));

  El bottom = centred_row(vorn::el::group()).w_full().gap(10);
  // An empty draft shows no counter, so the placeholder stands alone. Past the limit the counter
  // turns red, which explains the faded button.
  if (count > 0) {
    bottom = std::move(bottom).child(ui::text(fmt::format("{} / {}", count, kLimit), ui::mono(11, 500),
                                             count > kLimit ? p.red : p.faint)
                                         .key("count"));
  }
  // Keep this the final push: `sheet` inserts the trouble note just before the last element, and
  // anything added after this row would put the note below the button.
  out.push_back(std::move(bottom)
                    .child(spacer())
                    .child(ui::keycap(look, "Ctrl+Enter", false))
                    .child(ui::primary("run", busy ? kChecking.shown(look) : kCheck.shown(look))
                               .default_button()
                               .opacity(ready ? 1 : 0.45f)
                               .on_press<App>([](App& a) { a.run(); })));
}

// Appends the header, the text and, while a re-check or rewrite runs, the progress block. Requires
// `session.open`. The text is faded during a running request but stays readable, as the old result
// remains on screen until another replaces it.
void answer(const Look& look, const Session& session, std::vector<El>& out) {
  const ui::Palette p = ui::pal(look);
  const store::Check& check = *session.open;
  // White space at either end does not count as a change: "Hello. " and "Hello." are the same, and
  // the header then says there is nothing to change instead of offering the two sides.
  const bool same = vorn::utf8::trim_white_space(check.result) == vorn::utf8::trim_white_space(check.original);
  const bool busy = session.checking();

  El header = centred_row(vorn::el::group()).w_full().gap(10);
  if (same) {
    header = std::move(header).child(
        centred_row(vorn::el::group())
            .gap(7)
            .child(ui::icon(ui::Icon::Check, p.green, 15))
            .child(ui::text(std::string(kAlreadyNatural.shown(look)), ui::sans(13, 600), p.ink)));
  } else {
    header = std::move(header).child(vorn::el::group().w(190).child(ui::segments(
        look, "side", {kNatural.shown(look), kYours.shown(look)}, session.yours ? 1 : 0, [](App& a, size_t i) {
          // Segment 0 is the natural version and 1 the user's own text, matching the order of the
          // two labels. The session is tested because the handler may outlive it.
          if (a.session) a.session->yours = i == 1;
        })));
  }
  out.push_back(std::move(header).child(spacer()).child(ui::quiet(look, "edit", kEdit.shown(look), ui::Icon::Pencil)
                                                            .help(kEditHelp.shown(look))
                                                            .on_press<App>([](App& a) { a.edit_again(); })));

  El shown;
  // `yours` may still be set from an earlier result, so `same` is tested too. Without it a check
  // that changed nothing could show the original with no switch to leave it.
  if (session.yours && !same) {
    std::vector<vorn::text::span::Span> spans;
    ui::Color struck = p.red;
    struck.a = 0.75f;
    // One list of ranges drives both the red colour and the strike-through, so the two cover the
    // same words. The offsets refer to `check.original` untrimmed, which is why that exact string
    // is handed to `rich`.
    const std::vector<diff::Range> ranges = yours(check.original, check.result);
    for (const diff::Range& r : ranges) {
      vorn::text::span::Span span;
      span.start = uint32_t(r.start);
      span.end = uint32_t(r.end);
      span.color = p.red;
      spans.push_back(span);
    }
    shown = vorn::el::rich(check.original, std::move(spans)).avoid_orphans();
    for (const diff::Range& r : ranges) shown = std::move(shown).strike(uint32_t(r.start), uint32_t(r.end), struck);
  } else {
    // What the marks are measured against is chosen by `marked_against`, not fixed to the
    // original, so the highlights here need not mirror the struck words on the other side.
    shown =
        vorn::el::rich(check.result, marked_full(look, home_view::marked_against(check), check.result)).avoid_orphans();
  }
  out.push_back(ui::text_selection(look, std::move(shown))
                    .key("result")
                    .selectable(true)
                    .w_full()
                    .font(ui::sans(17, 440, 27))
                    .color(p.ink)
                    .opacity(busy ? 0.45f : 1));
  if (std::optional<El> block = progress(look, session)) out.push_back(std::move(*block));
}

// Builds the parts for the current state first, then places the trouble note among them. A `Work`
// holds one alternative at a time, so the note and the progress block never appear together.
El sheet(const Look& look, const App& app, const Session& session) {
  const ui::Palette p = ui::pal(look);
  std::vector<El> parts;
  if (session.open) {
    answer(look, session, parts);
  } else {
    editing(look, session, parts);
  }
  // After a failed check on a draft the parts are {draft, bottom row} and become {draft, note,
  // bottom row}. `end() - 1` is valid because `editing` pushes at least those two.
  if (std::optional<El> note = trouble_note(look, app, session.work)) {
    // While editing the note sits above the bottom row; under an answer it comes last.
    parts.insert(session.open ? parts.end() : parts.end() - 1, std::move(*note));
  }
  return ui::align_self(ui::column(vorn::el::group()), AlignKeyword::Center)
      .key("sheet")
      .w_full()
      .max_w(760)
      .px(32)
      .pt(28)
      .pb(22)
      .gap(18)
      .radius(18)
      .fill(p.card)
      .border(1, p.line)
      .box_shadow({0, 10, 30, 0, ui::black(p.dark ? 0.25f : 0.05f), false})
      .children(std::move(parts));
}

}  // namespace

// Counts the bytes that begin a UTF-8 sequence, which gives code points: "檢查" is 6 bytes but 2
// characters. A symbol composed of several code points counts once for each of them. An empty text
// gives 0.
size_t characters(std::string_view text) {
  return size_t(std::count_if(text.begin(), text.end(), [](char ch) { return !vorn::utf8::is_continuation(ch); }));
}

// The id doubles as the time of the check in milliseconds, so dividing by 1000 gives seconds:
// 1700000000123 becomes 1700000000. With a source the dot separates it from day and time; without
// one the dot moves between day and time, so no title starts with a stray separator.
std::string title(const store::Check& check, const store::Zone& zone, bool zh) {
  const int64_t seconds = static_cast<int64_t>(check.id / 1000);
  const std::string day = zone.day(seconds, zh);
  const std::string time = zone.clock(seconds);
  if (check.source.empty()) return fmt::format("{} · {}", day, time);
  return fmt::format("{} · {} {}", check.source, day, time);
}

// `diff` returns pieces for both texts, and `first` describes the original, so these are the
// user's words that did not survive into the result. Identical texts give an empty list.
std::vector<diff::Range> yours(std::string_view original, std::string_view result) {
  std::vector<diff::Range> ranges;
  for (const diff::Piece& piece : diff::diff(original, result).first) {
    if (piece.changed) ranges.push_back({piece.start, piece.end});
  }
  return ranges;
}

std::vector<vorn::text::span::Span> marked_full(const Look& look, std::string_view original, std::string_view result) {
  return home_view::added_marks(look, original, result);
}

// The back button calls the same command as Escape in `on_key`, so button and key always close the
// same thing. Its true or false answer is of no use to a press and is dropped.
El page_bar(const Look& look, float leading_inset, std::string_view heading) {
  return ui::title_bar(leading_inset, 12)
      .child(ui::round(look, "back", kBack.shown(look), ui::Icon::Back).on_press<App>([](App& a) { a.back(); }))
      .child(ui::text(heading, ui::sans(15, 620, 0, -0.525f), ui::pal(look).ink));
}

// Returns nothing unless a request is running. A style takes precedence over the other labels: if
// `style_name` knows the key, the label names the rewrite; an unknown key keeps "Asking the
// teacher" for a re-check or "Checking" otherwise.
std::optional<El> progress(const Look& look, const Session& session) {
  const auto* running = std::get_if<work::Checking>(&session.work);
  if (!running) return std::nullopt;
  const ui::Palette p = ui::pal(look);
  std::string label(session.again ? kAsking.shown(look) : kChecking.shown(look));
  if (running->style) {
    if (auto name = api::style_name(*running->style)) {
      label = fmt::format(fmt::runtime(kRewriting.shown(look)), look.zh ? name->second : name->first);
    }
  }
  // The lower clamp of 0.02 keeps a sliver of the bar visible at the very start, when the progress
  // is still 0.
  El fill = vorn::el::group()
                .key("progress-fill")
                .h(3)
                .radius(1.5f)
                .fill(p.accent)
                .w_frac(std::clamp(session.progress, 0.02f, 1.0f));
  return ui::column(vorn::el::group())
      .key("progress")
      .w_full()
      .gap(8)
      .child(vorn::el::group().w_full().h(3).radius(1.5f).fill(p.fill).child(std::move(fill)))
      .child(ui::text(label, ui::sans(11.5f, 500), p.faint));
}

// The wording comes from `api::say`, which also receives the account and the language. Any state
// other than Failed gives nothing, so the note disappears as soon as `work` changes.
std::optional<El> trouble_note(const Look& look, const App& app, const Work& work) {
  const auto* failed = std::get_if<work::Failed>(&work);
  if (!failed) return std::nullopt;
  const ui::Palette p = ui::pal(look);
  ui::Color wash = p.red;
  wash.a = 0.1f;
  return vorn::el::group()
      .key("trouble")
      .w_full()
      .px(14)
      .py(11)
      .gap(11)
      .radius(12)
      .fill(wash)
      .child(vorn::el::group().size(7, 7).radius(3.5f).fill(p.red).mt(7))
      .child(ui::text(api::say(failed->kind, app.account, app.zh()), ui::sans(13, 520, 21), p.ink)
                 .wrap()
                 .grow(1)
                 .min_w(0));
}

// Lays out the stage and, beside it, the panel. The stage grows into the free width and may shrink
// to zero, while the panel refuses to shrink, so a narrow window squeezes the sheet alone.
El view(const Look& look, const App& app, const Session& session, float leading_inset) {
  El stage =
      ui::column(vorn::el::group())
          .key("stage")
          .grow(1)
          .min_w(0)
          .h_full()
          .child(bar(look, app, session, leading_inset))
          .child(
              ui::scroller(vorn::el::group(), 18)
                  .key("sheet-scroll")
                  .child(ui::column(vorn::el::group()).w_full().px(28).pt(6).pb(36).child(sheet(look, app, session))));
  El screen = vorn::el::group().key("check").w_full().h_full().child(std::move(stage));
  // This test is what keeps `panel` and `actions` from dereferencing an absent result.
  if (session.open) screen = std::move(screen).child(panel(look, session));
  return screen;
}

}  // namespace wrenly_app::check_view
