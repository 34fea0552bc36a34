// The Lessons tab: every fix counted as a lesson, the open ones first, the learned ones dimmed
// under their caption.
#include <fmt/format.h>

#include "wrenly-app/src/app.h"
#include "wrenly-app/src/home_view.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/ui.h"

namespace wrenly_app::home_view {
namespace {

using layout_engine::AlignKeyword;

constexpr lang::Pair kHeading{"What you keep fixing", "你成日改嘅地方"};
constexpr lang::Pair kHeadingLine{"Each fix is a lesson. Press Got it once you know it, and it leaves this list.",
                                  "每個改正都係一課。識咗就撳「識咗」，佢就唔會再喺度出現。"};
constexpr lang::Pair kNoLessons{"No lessons yet. Each fix Wrenly makes becomes one, counted every time you need it again.",
                                "未有課堂。Wrenly 每改一處就係一課，下次再錯就再計一次。"};
constexpr lang::Pair kAllClear{"Nothing left to learn here.", "全部識晒喇。"};
constexpr lang::Pair kLearned{"Learned", "已學識"};
constexpr lang::Pair kBringBack{"Bring back", "放返入去"};


}  // namespace

// `position` is the index in the whole sorted list, not within the open or learned section, so the
// row and button keys stay distinct when both sections are on screen.
El lesson_row(const Look& look, size_t position, const store::Lesson& lesson) {
  const ui::Palette p = ui::pal(look);
  // The line height is 1.05 times the size (32 × 1.05 = 33.6) and the letter spacing is -0.03
  // times it (-0.96). The title in `lessons` keeps the same ratios at 34, so change these values
  // together with the size.
  vorn::text::FontSpec number = ui::fraunces(32, 340, ui::kNumberFace);
  number.line_height = 33.6f;
  number.letter_spacing = -0.96f;
  // Chinese has one form for any count; English needs the singular for exactly 1.
  const std::string_view unit = look.zh ? "次" : lesson.times == 1 ? "time" : "times";
  const store::Fix fix{lesson.before, lesson.after, lesson.zh, lesson.en};
  // Both handlers copy the key, because the lesson belongs to a list that `lessons` builds for
  // this one pass and that is gone by the time the button is pressed. The key also still names the
  // right lesson if the order has changed since.
  El button = lesson.learned ? ui::quiet(look, fmt::format("unlearn-{}", position), kBringBack.shown(look))
                                   .on_press<App>([key = lesson.key](App& a) { a.store.set_learned(key, false); })
                             : ui::quiet(look, fmt::format("learn-{}", position), kGotIt.shown(look), ui::Icon::Check)
                                   .help(kMarkLearned.shown(look))
                                   .on_press<App>([key = lesson.key](App& a) { a.store.set_learned(key, true); });
  return ui::align_items(vorn::el::group(), AlignKeyword::Center)
      .key(fmt::format("lesson-{}", position))
      .w_full()
      .px(18)
      .py(15)
      .gap(16)
      .radius(14)
      .fill(p.card)
      .border(1, p.line)
      .opacity(lesson.learned ? 0.62f : 1)
      .child(ui::align_items(ui::column(vorn::el::group()), AlignKeyword::Center)
                 .w(54)
                 .child(ui::text(fmt::format("{}", lesson.times), number, lesson.learned ? p.faint : p.accent))
                 .child(ui::caps(look, unit)))
      .child(ui::column(vorn::el::group())
                 .grow(1)
                 .min_w(0)
                 .gap(4)
                 .child(pair(look, fix.before, fix.after, 16))
                 .children(why(look, fix)))
      .child(std::move(button));
}

// Works from a fresh copy of the store's lessons, so a press only has to change the store; the row
// then moves between the sections the next time this is built.
El lessons(const Look& look, const App& app) {
  const ui::Palette p = ui::pal(look);
  const std::vector<store::Lesson> all = app.store.lessons();
  std::vector<size_t> open, learned;
  // Keeps indices instead of copies, in the store's order within each section. With five lessons
  // of which two are learned, the store has already put the open ones first, so `open` is 0, 1, 2
  // and `learned` is 3, 4.
  for (size_t i = 0; i < all.size(); ++i) (all[i].learned ? learned : open).push_back(i);

  vorn::text::FontSpec title = ui::fraunces(34, 340, ui::kNumberFace);
  title.line_height = 35.7f;
  title.letter_spacing = -1.02f;
  El column = ui::align_self(ui::column(vorn::el::group()), AlignKeyword::Center)
                  .key("lessons")
                  .w_full()
                  .max_w(760)
                  .px(24)
                  .pb(40)
                  .gap(10)
                  .child(ui::column(vorn::el::group())
                             .gap(4)
                             .pt(14)
                             .pb(10)
                             .child(ui::text(kHeading.shown(look), title, p.ink))
                             .child(ui::text(kHeadingLine.shown(look), ui::sans(13.5f, 450, 21), p.muted).wrap()));
  // Two different empty states: no lesson has ever been listed, or there are some and all are
  // learned. In the second case the line stands above the learned section, which is still drawn
  // below.
  if (all.empty()) {
    column = std::move(column).child(
        ui::text(kNoLessons.shown(look), ui::sans(14, 450, 22), p.faint).key("lessons-empty").wrap().w_full());
  } else if (open.empty()) {
    column =
        std::move(column).child(ui::text(kAllClear.shown(look), ui::sans(14, 500, 22), p.muted).key("lessons-clear"));
  }
  for (const size_t i : open) column = std::move(column).child(lesson_row(look, i, all[i]));
  // The caption appears only with at least one learned lesson, so it never stands over nothing.
  if (!learned.empty()) {
    column = std::move(column).child(vorn::el::group().pt(18).pb(2).child(ui::caps(look, kLearned.shown(look))));
    for (const size_t i : learned) column = std::move(column).child(lesson_row(look, i, all[i]));
  }
  return ui::scroller(vorn::el::group(), 18).key("lessons-scroll").child(std::move(column));
}

}  // namespace wrenly_app::home_view
