// The playground's screen: the application with the open bar under it while closed; the list
// column, the stage area, the side column and the two drag edges while open.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vorn/src/view/el/playground_controls.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/view/memo/declare.h"
#include "vorn/src/view/playground/chrome_text.h"
#include "vorn/src/view/playground/core.h"
#include "vorn/src/view/playground/icons.h"
#include "vorn/src/view/playground/split.h"
#include "vorn/src/view/playground/strips.h"

namespace vorn::playground::live {
namespace {

using view::as_column;
using view::chrome_font;
using view::items_centred;

el::El divider_line(const tok::Tokens& theme, float height) { return el::group().size(1, height).fill(theme.divider); }

el::El spaced_between(el::El e) {
  e.style.modify_cold([](layout_engine::Style& s) {
    s.justify_content.keyword = layout_engine::ContentKeyword::SpaceBetween;
  });
  return e;
}

// A 7-point strip centred on a divider: dragging resizes the column, a double press resets it.
el::El resize_edge(std::string_view key, float left, float height) {
  return el::group()
      .key(key)
      .absolute(left, 0)
      .size(7, height)
      .cursor(el::Cursor{el::Cursor::kResizeLeftRight})
      .help("Drag to resize; double-click for the default width");
}

// The two themes, worked out once: each is a fixed set of colours for its darkness.
const tok::Tokens& theme_for(bool dark) {
  static const tok::Tokens light = tok::theme(false), dark_set = tok::theme(true);
  return dark ? dark_set : light;
}

// An edge reads only the column's width, the window's and the height: its memo's dependency word.
uint64_t geometry_word(float column, float window, float height) {
  FxState shows;
  for (const float v : {column, window, height}) shows.write(&v, sizeof v);
  return shows.finish();
}

}  // namespace

bool Core::stage_dark(bool chrome_dark) const {
  return appearance == Appearance::System ? chrome_dark : appearance == Appearance::Dark;
}

el::El Core::bar_view(const tok::Tokens& chrome) const {
  el::El open_button = items_centred(el::group()
                                         .key("playground-open")
                                         .h(20)
                                         .ml(4)
                                         .px(6)
                                         .gap(6)
                                         .radius(5)
                                         .label("Open the playground")
                                         .child(el::icon(view::GRID, 12).color(chrome.muted))
                                         .child(el::text("Playground").font(chrome_font(12, 500)).color(chrome.muted)));
  open_button.role = "button";
  open_button = std::move(open_button).on_press_tx<Controls>([](Controls&, el::tx::Tx& tx) { tx.open_playground(); });
  el::El status = el::text(view::bar_status(order.size(), toggle_shortcut, windowed))
                      .font(chrome_font(12, 500))
                      .color(chrome.muted)
                      .pr(10);
  return as_column(el::group())
      .w_full()
      .h(26)
      .fill(chrome.bg)
      .child(el::group().w_full().h(1).fill(chrome.divider))
      .child(spaced_between(items_centred(el::group().w_full().h(25).child(std::move(open_button)).child(std::move(status)))));
}

el::El Core::closed_view(el::El app, const tok::Tokens& chrome, const view::Frame& frame) const {
  if (!open_bar) return app;
  // The application keeps the window less the bar, never a negative height.
  app = std::move(app).w(frame.width).h(std::max(frame.height - 26, 0.0f));
  return as_column(el::group())
      .key("playground-closed")
      .size(frame.width, frame.height)
      .child(std::move(app))
      .child(bar_view(chrome));
}

el::El Core::open_view(StageParts parts, bool chrome_dark, const view::Frame& frame) const {
  const tok::Tokens& chrome = theme_for(chrome_dark);
  const tok::Tokens& stage_theme = theme_for(stage_dark(chrome_dark));
  const float width = frame.width, height = frame.height;
  const auto [list, side] = widths::clamp_pair(controls.list_width, controls.side_width, width);
  const float area = std::max(width - list - side - 2, 0.0f);

  // The stage's size: the whole area, a story's own size, or the chosen named size.
  std::optional<std::array<float, 2>> chosen;
  if (stage_size != 0 && stage_size <= sizes.size())
    chosen = {std::get<1>(sizes[stage_size - 1]), std::get<2>(sizes[stage_size - 1])};
  float w = area, h = height;
  if (parts.mode != stage::Stage::Fill) {
    if (parts.own_size) std::tie(w, h) = std::pair((*parts.own_size)[0], (*parts.own_size)[1]);
    else if (chosen) std::tie(w, h) = std::pair((*chosen)[0], (*chosen)[1]);
  }

  el::El content = parts.content ? std::move(*parts.content)
                                 : view::all_centred(as_column(el::group()).child(
                                       el::text("Add scenes to AppSpec::scenes, or stories to the playground")
                                           .font(chrome_font(13, 400))
                                           .color(stage_theme.muted)));
  el::El stage;
  const std::string stage_key = fmt::format("{}{}", STAGE_KEY_PREFIX, stage_generation);
  if (parts.mode == stage::Stage::Scroll) {
    el::El margin = as_column(el::group())
                        .key("playground-margin")
                        .w(w)
                        .padding(24)
                        .child(std::move(content).w(std::max(w - 48, 0.0f)));
    stage = as_column(el::group()).key(stage_key).size(w, h).child(std::move(margin));
    el::ElCold& viewport = stage.rare.deref_mut();
    viewport.scroll = false;  // read from the top: a staged page does not stick to its end
    viewport.scroll_axis = 0;
  } else {
    stage = el::group().key(stage_key).size(w, h).child(std::move(content).size(w, h).min_w(0).min_h(0));
  }
  // A stage larger than the area overflows it (the area clips), never shrinks to fit. The area,
  // the stage and the content have fixed sizes and no content minimum, so the flex pass never
  // measures the staged content for its smallest size, which would lay the scene out twice.
  stage = std::move(stage).min_w(0).min_h(0);
  stage.style.modify_cold([](layout_engine::Style& s) { s.flex_shrink = 0; });
  if (parts.mode != stage::Stage::Fill) {
    if (parts.own_size) {
      const color::Color line = chrome.muted;
      stage = std::move(stage).border(1, {line.r, line.g, line.b, line.a * 0.35f}).border_dash(4, 3);
    } else if (chosen) {
      stage = std::move(stage).outline(1, 0, stage_theme.divider);
    }
  }

  el::El stage_area = view::all_centred(as_column(el::group()))
                          .size(area, height)
                          .min_w(0)
                          .min_h(0)
                          .fill(stage_theme.bg)
                          .clip_rounded(0)
                          .child(std::move(stage));
  if (region == Region::Stage) {
    stage_area = std::move(stage_area).child(
        el::group().key("playground-stage-ring").pin(0, 0, 0, 0).border(2, frame.focus_ring));
  }

  // While the columns fit the window no box of the row shrinks, so their smallest widths never
  // count: without a content minimum the flex pass does not measure the two columns for it. That
  // measuring asks in a sizing mode other than the final layout's, and each such question
  // empties a box's cached layouts, so the columns were laid out afresh every commit. Where they
  // do not fit, the content minimums decide how the row shrinks and stay.
  const bool columns_fit = width - list - side - 2 >= 0;
  const auto no_content_minimum = [columns_fit](el::El e) { return columns_fit ? std::move(e).min_w(0) : e; };
  const color::Color wash{frame.accent.r, frame.accent.g, frame.accent.b, 0.2f};
  return el::group()
      .key("playground")
      .size(width, height)
      .fill(chrome.bg)
      .child(no_content_minimum(sidebar(chrome, chrome_dark, frame.accent, frame.leading_inset, list, height)))
      .child(no_content_minimum(divider_line(chrome, height)))
      .child(std::move(stage_area))
      .child(no_content_minimum(divider_line(chrome, height)))
      .child(no_content_minimum(side_column(std::move(parts), chrome, chrome_dark, wash, side, frame)))
      .child(sidebar_edge(list, width, height))
      .child(side_edge(side, width, height));
}

el::El Core::side_column(StageParts parts, const tok::Tokens& chrome, bool chrome_dark, color::Color wash, float width,
                         const view::Frame& frame) const {
  const auto build = [&] { return side_content(std::move(parts), chrome, chrome_dark, wash, width, frame); };
  // A story's own side content is live, so a column holding it is built afresh; without it the
  // column shows only what it reads here, and is reused whole while that stays.
  if (parts.slot) return build();
  const uint32_t chosen = selected < variant_choice.size() ? variant_choice[selected] : 0;
  FxState shows;
  view::write_tokens(shows, chrome);
  shows.add(chrome_dark);
  shows.write(&wash, sizeof wash);
  for (const float v : {width, frame.height, frame.trailing_inset, frame.top_inset}) shows.write(&v, sizeof v);
  shows.add(static_cast<uint64_t>(region));
  shows.add(is_item(selected));
  shows.add(is_scene(selected));
  shows.write_str(name(selected));
  shows.add(chosen);
  shows.add(parts.variants.size());
  for (const std::string& variant : parts.variants) shows.write_str(variant);
  shows.add(parts.triggers.size());
  for (const auto& [key, label] : parts.triggers) {
    shows.add(key);
    shows.write_str(label);
  }
  return memo::declare("playground-side", shows.finish(), build);
}

el::El Core::side_content(StageParts parts, const tok::Tokens& chrome, bool chrome_dark, color::Color wash,
                          float width, const view::Frame& frame) const {
  std::vector<el::El> children;
  if (is_item(selected)) {
    const auto [group_name, leaf_name] = split(name(selected), is_scene(selected) ? "Scenes" : "Pages");
    children.push_back(as_column(el::group())
                           .key("playground-title")
                           .px(4)
                           .gap(2)
                           .child(el::text(view::group_line(group_name))
                                      .font(chrome_font(11.5f, 600))
                                      .color(chrome.muted)
                                      .truncate())
                           .child(el::text(std::string(leaf_name)).font(chrome_font(13, 600)).color(chrome.text).truncate()));
  }
  const bool has_slot = parts.slot.has_value();
  if (parts.slot) {
    el::El slot = el::group().key(fmt::format("playground-slot-{}", selected)).w_full().child(std::move(*parts.slot));
    if (parts.slot_takes_keys) slot = std::move(slot).focusable(true).no_focus_ring();
    children.push_back(std::move(slot));
  }
  if (!parts.variants.empty()) {
    const uint32_t chosen = selected < variant_choice.size() ? variant_choice[selected] : 0;
    children.push_back(view::variants_strip(chrome, chrome_dark, wash, parts.variants, chosen));
  }
  if (!parts.triggers.empty()) children.push_back(view::triggers_strip(chrome, wash, parts.triggers));
  children.push_back(el::spacer());
  const bool side_content = has_slot || !parts.variants.empty() || !parts.triggers.empty();
  children.push_back(el::text(view::hint(region, side_content, parts.variants.size()))
                         .key("playground-hint")
                         .font(chrome_font(11.5f, 600))
                         .color(chrome.muted)
                         .px(4)
                         .wrap());
  // Under a window that draws its buttons at the trailing edge the column starts below them.
  const float top = frame.trailing_inset > 0 ? 12 + frame.top_inset : 12;
  return as_column(el::group())
      .key("playground-side")
      .size(width, frame.height)
      .px(12)
      .pb(12)
      .pt(top)
      .gap(12)
      .children(std::move(children));
}

el::El Core::sidebar_edge(float list, float window, float height) const {
  return memo::declare("playground-sidebar-edge", geometry_word(list, window, height), [&] {
    return resize_edge("playground-sidebar-edge", list - 3, height)
        .on_drag<Controls>([window](Controls& c, el::Drag& drag, el::tx::Tx& tx) { drag_list_edge(c, drag, tx, window); })
        .on_double_press_tx<Controls>([](Controls& c, el::tx::Tx& tx) { reset_list_width(c, tx); });
  });
}

el::El Core::side_edge(float side, float window, float height) const {
  return memo::declare("playground-side-edge", geometry_word(side, window, height), [&] {
    return resize_edge("playground-side-edge", window - side - 4, height)
        .on_drag<Controls>([window](Controls& c, el::Drag& drag, el::tx::Tx& tx) { drag_side_edge(c, drag, tx, window); })
        .on_double_press_tx<Controls>([](Controls& c, el::tx::Tx& tx) { reset_side_width(c, tx); });
  });
}

}  // namespace vorn::playground::live
