// The Checks tab: the lesson of the day over the checks grouped by local day, each day with its
// label and time span, a rail, and the day's checks as tiles.
#include <fmt/format.h>

#include "wrenly-app/src/app.h"
#include "wrenly-app/src/home_view.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/ui.h"

namespace wrenly_app::home_view {
namespace {

using layout_engine::AlignKeyword;

constexpr lang::Pair kRemember{"Remember this", "今日一課"};
// Limits how many tiles are built at once. Older checks stay in the store and are only not drawn,
// so the last day shown may be cut short.
constexpr size_t kShownChecks = 300;


El grow() { return vorn::el::group().grow(1); }

// The pointers lead into `app.store.checks` and hold only while that list is unchanged, so a Day
// must not be kept beyond the pass that builds the page. `days` adds a check right after it
// creates a Day, so `checks` is never empty.
struct Day {
  std::string label;
  std::vector<const store::Check*> checks;  // store order: newest first
};

// The id doubles as the time of the check in milliseconds: 1700000000123 gives 1700000000. The
// division drops the rest of the second.
int64_t seconds_of(const store::Check& check) { return static_cast<int64_t>(check.id / 1000); }

std::vector<Day> days(const Look& look, const App& app, const store::Zone& zone) {
  std::vector<Day> out;
  const size_t shown = std::min(app.store.checks.size(), kShownChecks);
  for (size_t i = 0; i < shown; ++i) {
    const store::Check& check = app.store.checks[i];
    std::string label = zone.day(seconds_of(check), look.zh);
    // Compares with the last group only, which is enough because the store keeps checks newest
    // first and a day's checks are therefore adjacent. Labels A, A, B give two groups, of two
    // checks and one. In an unsorted list a day could appear twice, with the same keys.
    if (out.empty() || out.back().label != label) out.push_back({std::move(label), {}});
    out.back().checks.push_back(&check);
  }
  return out;
}

// A piece of the rail: laid out either way, so every ring sits at the same height in its group.
El rail_segment(ui::Color line, bool shown) {
  return vorn::el::group().w(1).grow(1).ml(12).fill(shown ? line : ui::black(0));
}

// Needs at least one check in the day, as it reads both ends of the list. `first` and `last` hide
// the rail above the first ring and below the last; a single day has both set and shows a ring
// alone.
El day_row(const Look& look, const Day& day, const store::Zone& zone, bool first, bool last) {
  const ui::Palette p = ui::pal(look);
  const store::Check& newest = *day.checks.front();
  const store::Check& oldest = *day.checks.back();
  // The list runs newest first but the span reads forward in time, so the back of the list comes
  // before the dash. A day with one check shows a single time.
  const std::string span = seconds_of(newest) == seconds_of(oldest)
                               ? zone.clock(seconds_of(newest))
                               : fmt::format("{} – {}", zone.clock(seconds_of(oldest)), zone.clock(seconds_of(newest)));
  // The label and the tiles both leave 30 below them, and the rail ends in a piece 30 high. This
  // keeps the ring level with the middle of the label and carries the line across the gap to the
  // next day.
  El label_column = ui::column(vorn::el::group())
                        .key("day-" + day.label)
                        .w(112)
                        .pb(30)
                        .child(grow())
                        .child(ui::text(day.label, ui::sans(17, 620, 0, -0.595f), p.ink))
                        .child(ui::text(span, ui::mono(11.5f, 500), p.faint).mt(5))
                        .child(grow());
  // The offsets line up the centres: the ring starts at 8 and is 9 wide, so its middle is at 12.5,
  // and the line starts at 12 and is 1 wide, which gives 12.5 as well. Change one and the other
  // must follow.
  El rail = ui::column(vorn::el::group())
                .w(34)
                .child(rail_segment(p.line, !first).mb(6))
                .child(vorn::el::group().size(9, 9).radius(4.5f).ml(8).border(2, p.accent))
                .child(rail_segment(p.line, !last).mt(6))
                .child(vorn::el::group().w(1).h(30).ml(12).fill(last ? ui::black(0) : p.line));
  std::vector<El> tiles;
  for (const store::Check* check : day.checks) tiles.push_back(tile(look, *check, zone));
  El group = ui::wrapping_row(vorn::el::group()).key("group-" + day.label).grow(1).min_w(0).gap(14).pb(30);
  return vorn::el::group()
      .w_full()
      .child(std::move(label_column))
      .child(std::move(rail))
      .child(std::move(group).children(std::move(tiles)));
}

}  // namespace

// Pressing the button marks the lesson as learned, so the next build of the timeline gets the next
// open lesson from `todays_lesson`, or no card if none is left. The handler copies the key because
// the lesson is a local of `timeline`.
El todays(const Look& look, const store::Lesson& lesson) {
  const ui::Palette p = ui::pal(look);
  const store::Fix fix{lesson.before, lesson.after, lesson.zh, lesson.en};
  const std::string count = look.zh             ? fmt::format("到而家 {} 次", lesson.times)
                            : lesson.times == 1 ? std::string("Once so far")
                                                : fmt::format("{} times so far", lesson.times);
  El learn = ui::quiet(look, "today-learn", kGotIt.shown(look), ui::Icon::Check)
                 .help(kMarkLearned.shown(look))
                 .on_press<App>([key = lesson.key](App& a) {
                   a.store.set_learned(key, true);
                   a.toast = Toast{a.zh() ? "已學識" : "Learned", std::nullopt, nullptr};
                 });
  return ui::align_items(vorn::el::group(), AlignKeyword::Center)
      .key("today")
      .w_full()
      .px(20)
      .py(16)
      .gap(18)
      .radius(16)
      .fill(p.card)
      .border(1, p.line)
      .child(ui::column(vorn::el::group())
                 .grow(1)
                 .min_w(0)
                 .gap(5)
                 .child(ui::caps(look, kRemember.shown(look)))
                 .child(pair(look, fix.before, fix.after, 21).mt(2))
                 .children(why(look, fix)))
      .child(ui::align_items(ui::column(vorn::el::group()), AlignKeyword::FlexEnd)
                 .gap(8)
                 .child(ui::text(count, ui::mono(11, 500), p.faint))
                 .child(std::move(learn)));
}

El tile(const Look& look, const store::Check& check, const store::Zone& zone) {
  const ui::Palette p = ui::pal(look);
  std::string time = zone.clock(seconds_of(check));
  // The source is optional; without it the line is the time alone, with no dangling dot.
  if (!check.source.empty()) time = fmt::format("{} · {}", time, check.source);
  // The press handler takes the id and not the check, since the list may have been changed or
  // re-sorted by then. The tile has a fixed size, so the text is held to four lines to leave room
  // for the time and score beneath.
  El el = ui::column(vorn::el::group())
              .key(fmt::format("check-{}", check.id))
              .label(check.result)
              .focusable(true)
              .size(300, 152)
              .padding(14)
              .radius(14)
              .fill(p.card)
              .border(1, p.line)
              .hover_color(p.wash)
              .press_scale(0.98f)
              .cursor(ui::pointer())
              .child(marked(look, marked_against(check), check.result, ui::sans(13.5f, 450, 20)).max_lines(4).w_full())
              .child(grow())
              .child(ui::align_items(vorn::el::group(), AlignKeyword::Center)
                         .w_full()
                         .gap(8)
                         .child(ui::text(time, ui::mono(11, 500), p.faint).truncate().grow(1).min_w(0))
                         .child(score_chip(look, check)))
              .on_press<App>([id = check.id](App& a) { a.open_check(id); });
  el.role = "button";
  return el;
}

El timeline(const Look& look, const App& app) {
  // One zone serves the whole pass, so the day labels, the spans and the times on the tiles agree
  // with each other.
  const store::Zone zone = app.zone();
  El column = ui::column(vorn::el::group()).key("days").w_full().px(18).pb(28);
  // The gap of 26 is added together with the card, so without an open lesson the days start at the
  // top.
  if (std::optional<store::Lesson> lesson = app.store.todays_lesson()) {
    column = std::move(column).child(todays(look, *lesson)).child(vorn::el::group().h(26));
  }
  const std::vector<Day> groups = days(look, app, zone);
  for (size_t i = 0; i < groups.size(); ++i) {
    column = std::move(column).child(day_row(look, groups[i], zone, i == 0, i + 1 == groups.size()));
  }
  return ui::scroller(vorn::el::group(), 18).key("home-scroll").pt(8).child(std::move(column));
}

}  // namespace wrenly_app::home_view
