/*
 * Builds a one-window application that lays out samples of the widgets under fixed keys. A name is
 * first turned into a pair of flags, which the application takes as its starting state. The view
 * derives one look from those flags and hands it to the captions, the palette and the widgets, so
 * a single choice governs the whole window. Samples are gathered into rows, rows into titled
 * sections, and sections into one root column, in the order they are pushed.
 */
#include "wrenly-app/tools/scene-probe/gallery.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "wrenly-app/src/app.h"
#include "wrenly-app/src/fonts.h"
#include "wrenly-app/src/home_view.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/ui.h"

namespace wrenly_app::scene_probe {

namespace {

using ui::El;
using ui::Icon;

// Every visible text of the gallery: English, then Cantonese.
constexpr lang::Pair kCaptionEn{"From any app", "From any app"};
// Both halves are the same here and in the other sample texts, unlike the headings, so this
// caption reads alike in either language and both scripts can be compared in one window.
constexpr lang::Pair kCaptionZh{"喺任何 app", "喺任何 app"};
constexpr lang::Pair kButtons{"Buttons", "按鈕"};
constexpr lang::Pair kKeysAndSwitches{"Keycaps and switches", "按鍵同開關"};
constexpr lang::Pair kChoice{"Choice", "選擇"};
constexpr lang::Pair kIcons{"Icons and mark", "圖示同標誌"};
constexpr lang::Pair kFixes{"Fixes", "修改"};
constexpr lang::Pair kCopy{"Copy", "複製"};
constexpr lang::Pair kBack{"Back", "返回"};
constexpr lang::Pair kRemove{"Remove", "刪除"};
constexpr lang::Pair kNewCheck{"New check", "新檢查"};
constexpr lang::Pair kSystem{"System", "跟系統"};
constexpr lang::Pair kLight{"Light", "淺色"};
constexpr lang::Pair kDark{"Dark", "深色"};
constexpr lang::Pair kLearned{"Learned", "記住咗"};
constexpr lang::Pair kBefore{"I am agree with you", "I am agree with you"};
constexpr lang::Pair kAfter{"I agree with you", "I agree with you"};
constexpr lang::Pair kReasonEn{"'Agree' is a verb already, so it takes no 'am'.", "'Agree' is a verb already, so it takes no 'am'."};
constexpr lang::Pair kReasonZh{"「agree」本身係動詞，唔使加「am」。", "「agree」本身係動詞，唔使加「am」。"};
constexpr lang::Pair kOnlyZh{"「discuss」後面唔使加「about」。", "「discuss」後面唔使加「about」。"};
constexpr lang::Pair kMarkedBefore{"We discussed about the plan yesterday.", "We discussed about the plan yesterday."};
// The line break is part of the text, so the marked sample covers a break as well as changed
// words.
constexpr lang::Pair kMarkedAfter{"We discussed the plan\nyesterday and agreed on it.", "We discussed the plan\nyesterday and agreed on it."};
constexpr lang::Pair kScore{"88", "88"};

// The view casts a position in this list to Icon, so the order has to follow the enumerators'
// values; a name out of place would key the wrong picture.
constexpr const char* kIconNames[] = {"pencil", "lines", "book", "copy", "trash", "back", "check", "undo", "gear"};

// A row of samples from the left edge, centred across.
El line(std::vector<El> items) {
  // Wrapping lets a row wider than the window continue below instead of running past the edge.
  El row = vorn::el::group().gap(12).children(std::move(items));
  row.style.modify_cold([](layout_engine::Style& s) {
    s.flex_direction = layout_engine::FlexDirection::Row;
    s.flex_wrap = layout_engine::FlexWrap::Wrap;
    s.align_items = {layout_engine::AlignKeyword::Center};
  });
  return row;
}

// The title becomes the first child and the rows follow in the order given. The rows arrive by
// value and are moved on, so callers hand them over.
El section(const Look& look, std::string_view title, std::vector<El> rows) {
  std::vector<El> parts;
  parts.push_back(ui::caps(look, title));
  for (El& r : rows) parts.push_back(std::move(r));
  return ui::column(vorn::el::group()).gap(8).children(std::move(parts));
}

// For pieces whose builder takes no key of its own; the element is taken over and returned with
// the key set.
El keyed(std::string_view key, El el) { return std::move(el).key(key); }

// Sets just the three fields that tell the chip samples apart and leaves the rest of the check at
// its defaults.
store::Check chip_check(uint8_t from, uint8_t to, bool translated) {
  store::Check check;
  check.from = from;
  check.to = to;
  check.translated = translated;
  return check;
}

El view(const Gallery& g, vorn::runtime::cx::Cx&) {
  const Look look{g.dark, g.zh};
  const ui::Palette p = ui::pal(look);
  // The segmented controls need a handler, but choosing a segment here changes nothing.
  const auto pick = [](App&, size_t) {};

  std::vector<El> icons24, icons12;
  // The bound must not exceed the length of kIconNames, so a new icon needs its name and this
  // count changed together. For i = 3 the pass adds kit-icon-copy-24 in ink and kit-icon-copy-12
  // in the muted colour.
  for (size_t i = 0; i < 9; ++i) {
    const auto id = static_cast<Icon>(i);
    icons24.push_back(keyed(fmt::format("kit-icon-{}-24", kIconNames[i]), ui::icon(id, p.ink, 24)));
    icons12.push_back(keyed(fmt::format("kit-icon-{}-12", kIconNames[i]), ui::icon(id, p.muted, 12)));
  }

  // The fields are filled by position: the wrong text, the corrected text, the Chinese reason,
  // then the English one. Both reasons are present whatever the look, so the language choice is
  // left to home_view::why.
  store::Fix both{std::string(kBefore.shown(look)), std::string(kAfter.shown(look)), std::string(kReasonZh.shown(look)),
                  std::string(kReasonEn.shown(look))};
  store::Fix only_zh{std::string(kBefore.shown(look)), std::string(kAfter.shown(look)),
                     std::string(kOnlyZh.shown(look)), ""};
  // Collected here and moved into the fixes section further down, between the pair and the marked
  // text. Every element why returns for one fix gets the same key.
  std::vector<El> reasons;
  for (El& e : home_view::why(look, both)) reasons.push_back(keyed("kit-why-both", std::move(e)));
  for (El& e : home_view::why(look, only_zh)) reasons.push_back(keyed("kit-why-zh-only", std::move(e)));

  const std::vector<std::string_view> options{kSystem.shown(look), kLight.shown(look), kDark.shown(look)};

  std::vector<El> sections;
  sections.push_back(line({keyed("kit-caps-en", ui::caps(look, kCaptionEn.shown(look))),
                           keyed("kit-caps-zh", ui::caps(look, kCaptionZh.shown(look)))}));
  // These builders take the key as an argument, so they are not wrapped in keyed.
  sections.push_back(section(look, kButtons.shown(look),
                             {line({ui::quiet(look, "kit-quiet", kCopy.shown(look)),
                                    ui::quiet(look, "kit-quiet-icon", kCopy.shown(look), Icon::Copy),
                                    ui::round(look, "kit-round", kBack.shown(look), Icon::Back),
                                    ui::round(look, "kit-round-bare", "", Icon::Gear),
                                    ui::round(look, "kit-round-tint", kRemove.shown(look), Icon::Trash, p.red),
                                    ui::primary("kit-primary", kNewCheck.shown(look), Icon::Pencil)})}));
  // A keycap has no key parameter, so the key sits on a row around it, and the reported box is
  // that row's. The accent keycap's row is 36 high with radius 18, half its height, which gives
  // fully round ends.
  sections.push_back(
      section(look, kKeysAndSwitches.shown(look),
              {line({keyed("kit-keycap", ui::row(vorn::el::group()).child(ui::keycap(look, "esc", false))),
                     keyed("kit-keycap-accent", ui::row(vorn::el::group())
                                                    .h(36)
                                                    .px(12)
                                                    .radius(18)
                                                    .fill(ui::accent_fixed())
                                                    .child(ui::keycap(look, "⌥⇧K", true))),
                     ui::switch_(look, "kit-switch-on", true), ui::switch_(look, "kit-switch-off", false)})}));
  // Both controls share a 340 wide column, one with no options at all and one with three, so the
  // empty case is shown too.
  sections.push_back(section(look, kChoice.shown(look),
                             {ui::column(vorn::el::group())
                                  .w(340)
                                  .gap(8)
                                  .child(ui::segments(look, "kit-segments-empty", {}, 0, pick))
                                  .child(ui::segments(look, "kit-segments", options, 1, pick))}));
  // The icon vectors are moved from here and must not be read afterwards.
  sections.push_back(
      section(look, kIcons.shown(look),
              {line(std::move(icons24)), line(std::move(icons12)),
               line({keyed("kit-mark-20", ui::mark(look, 20)), keyed("kit-mark-44", ui::mark(look, 44)),
                     keyed("kit-score", vorn::el::text(std::string(kScore.shown(look)))
                                            .font(ui::fraunces(44, 600, "'opsz' 144, 'SOFT' 40, 'WONK' 0"))
                                            .color(p.ink))})}));
  std::vector<El> fixes;
  fixes.push_back(keyed("kit-pair", home_view::pair(look, kBefore.shown(look), kAfter.shown(look), 16)));
  for (El& r : reasons) fixes.push_back(std::move(r));
  fixes.push_back(keyed("kit-marked", home_view::marked(look, kMarkedBefore.shown(look), kMarkedAfter.shown(look),
                                                        ui::sans(15, 440, 23))));
  // The scores cover no change (72 to 72), a rise of 27 (61 to 88) and a rise with the translated
  // flag set (40 to 90).
  fixes.push_back(line({keyed("kit-chip-same", home_view::score_chip(look, chip_check(72, 72, false))),
                        keyed("kit-chip-rise", home_view::score_chip(look, chip_check(61, 88, false))),
                        keyed("kit-chip-translated", home_view::score_chip(look, chip_check(40, 90, true)))}));
  sections.push_back(section(look, kFixes.shown(look), std::move(fixes)));

  // The toast builder reads its message from an App, while this window's state is a Gallery, so a
  // local App is made with only its toast set.
  App sample;
  sample.toast = Toast{std::string(kLearned.shown(look)), std::nullopt};
  return ui::column(vorn::el::group())
      .key("kit")
      .w_full()
      .h_full()
      .padding(24)
      .gap(18)
      .fill(p.paper)
      .children(std::move(sections))
      .children(home_view::toast(look, sample));
}

}  // namespace

// Matches the whole name, case included. The flags are in the order dark, zh, so "zh-light" gives
// dark false and zh true. An empty result makes the command line refuse the name.
std::optional<Gallery> gallery_named(std::string_view name) {
  if (name == "light") return Gallery{false, false};
  if (name == "dark") return Gallery{true, false};
  if (name == "zh-light") return Gallery{false, true};
  if (name == "zh-dark") return Gallery{true, true};
  return std::nullopt;
}

vorn::app::App<Gallery> gallery_app(Gallery gallery) {
  vorn::app::AppSpec<Gallery> spec;
  spec.title = "Widget kit";
  // Captured by value, because the lambda outlives this function's parameter.
  spec.init = [gallery] { return gallery; };
  spec.view = view;
  spec.fonts = fonts::embedded();
  // These two names also reach the output: main copies them from the spec, and the element lines
  // print them for text in the sans and mono families.
  spec.sans = "Geist";
  spec.mono = "Geist Mono";
  spec.size = {760, 980};
  return vorn::app::App<Gallery>(std::move(spec));
}

}  // namespace wrenly_app::scene_probe
