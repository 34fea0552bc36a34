// The list column of the open playground: the back button, the filter field, the tree of group
// headers and items, and the footer with the stage size and the stage's switches.
#include <algorithm>

#include <fmt/format.h>

#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/el/playground_controls.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/view/memo/declare.h"
#include "vorn/src/view/playground/chrome_text.h"
#include "vorn/src/view/playground/core.h"
#include "vorn/src/view/playground/icons.h"
#include "vorn/src/view/playground/size_menu.h"
#include "vorn/src/view/playground/split.h"
#include "vorn/src/view/playground/strips.h"

namespace vorn::playground::live {
namespace {

using view::as_column;
using view::chrome_font;
using view::items_centred;
using view::queues;

// Straight mix of all four channels, alpha included: t = 0 gives `from`, t = 1 gives `to`, and t
// isn't clamped. A channel going from 0.2 to 1.0 at t = 0.45 comes out as 0.56.
color::Color toward(color::Color from, color::Color to, float t) {
  return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
          from.a + (to.a - from.a) * t};
}

// A header or item row of the tree, indented by its depth; the selected one keeps its fill
// under the pointer.
el::El tree_row(std::string key, float height, size_t depth, bool is_selected, const tok::Tokens& theme,
                color::Color selection) {
  // The left padding carries the tree's depth: 8 at depth 0, 20 at depth 1, 32 at depth 2. The
  // fill still spans the full width, since only the padding moves.
  el::El row = items_centred(el::group()
                                 .key(key)
                                 .w_full()
                                 .h(height)
                                 .pl(static_cast<float>(depth) * 12 + 8)
                                 .pr(8)
                                 .radius(8)
                                 .hover_color(is_selected ? selection : theme.hover));
  if (is_selected) row = std::move(row).fill(selection);
  return row;
}

}  // namespace

// The rows are most of the column and rarely change between commits: they are built again only
// when something they show changed, and reused whole (down to their laid-out nodes) otherwise.
el::El Core::rows_column(const ListInk& ink, bool dark) const {
  // What is written into `shows` decides whether the lambda below runs at all: an equal
  // fingerprint brings back the rows built earlier, with their old colours and handlers.
  FxState shows;
  shows.add(dark);
  shows.write(&ink.selection, sizeof ink.selection);
  shows.write_str(controls.filter.text());
  // The count goes in ahead of the names, so the fingerprint tells where the folded groups end and
  // the item order begins.
  shows.add(folds.size());
  for (const std::string& group : folds) shows.write_str(group);
  shows.add(order.size());
  for (const size_t item : order) shows.add(item);
  shows.add(selected);
  // Choosing a header moves the highlight while `selected` stays the same, so the group needs its
  // own entry; the flag keeps "no group" apart from a group's name.
  shows.add(selected_group.has_value());
  if (selected_group) shows.write_str(*selected_group);
  return memo::declare("playground-rows", shows.finish(), [&] {
    std::vector<el::El> rows;
    const std::vector<tree::Row> shown = this->rows();
    for (size_t n = 0; n < shown.size(); ++n) {
      if (const auto* header = std::get_if<tree::Row::Header>(&shown[n].kind)) {
        // The first row is tested before the depth, so a top-level header at the very top gets 2,
        // not 10. Further down, top-level headers get 10 to set the groups apart and nested ones
        // get 4.
        const float top = n == 0 ? 2 : header->depth == 0 ? 10 : 4;
        rows.push_back(as_column(el::group()).w_full().pt(top).pb(2).child(header_row(*header, ink.theme, ink.faint,
                                                                                        ink.selection)));
      } else {
        rows.push_back(story_row(std::get<tree::Row::Item>(shown[n].kind), ink.theme, ink.faint, ink.selection));
      }
    }
    // `order` isn't narrowed by the filter text (header_row still applies matches() to its items),
    // so an empty `order` means there is nothing to list, and a filled one means that no item
    // passed the filter.
    if (rows.empty()) {
      rows.push_back(el::text(order.empty() ? "No stories" : "No matches")
                         .font(chrome_font(13, 400))
                         .color(ink.theme.muted)
                         .px(8)
                         .pt(4));
    }
    return as_column(el::group()).key("playground-rows").w_full().children(std::move(rows));
  });
}

el::El Core::sidebar(const tok::Tokens& theme, bool dark, color::Color accent, float leading_inset, float width,
                     float height) const {
  // The selection is the accent at 20% opacity while the list is the active region, and the
  // neutral fill otherwise. rows_column fingerprints this colour, so moving between regions
  // rebuilds the rows.
  const ListInk ink{theme, toward(theme.muted, theme.bg, 0.45f),
                    region == Region::List ? color::Color{accent.r, accent.g, accent.b, 0.2f}
                                           : view::selected_fill(theme, dark)};
  std::vector<el::El> parts;
  // The inset only decides whether the strip exists; its height is 28 whatever the inset's value.
  if (leading_inset > 0) {
    el::El spacer = el::group().size(width, 28);
    spacer.rare.deref_mut().drag_region = 1;  // a title-bar area: it moves the window
    parts.push_back(std::move(spacer));
  }

  // The back row and the footer change only with the theme, the width and the stage's switches:
  // built once and reused whole while those stay.
  FxState back_shows;
  view::write_tokens(back_shows, theme);
  back_shows.write(&width, sizeof width);
  parts.push_back(memo::declare("playground-back-row", back_shows.finish(), [&] {
    el::El back = items_centred(el::group()
                                    .key("playground-back")
                                    .h(24)
                                    .pl(4)
                                    .pr(8)
                                    .gap(2)
                                    .radius(6)
                                    .hover_color(theme.hover)
                                    .press_color(theme.press)
                                    .label("Back to the app")
                                    .child(el::icon(view::CHEVRON_LEFT, 16).color(theme.muted))
                                    .child(el::text("Back").font(chrome_font(12, 500)).color(theme.text)));
    // The press handler sits on the inner button, so the rest of the 38-high row doesn't close the
    // playground.
    return items_centred(el::group().size(width, 38).pl(8).child(queues(std::move(back), {Request::Close{}})));
  }));
  // Built on every call, outside any memo, because its text changes with typing. The height of 32
  // is the field's 24 plus 8 of bottom padding.
  parts.push_back(el::group().size(width, 32).px(8).pb(8).child(filter_field(theme, ink.faint)));

  el::El list = as_column(el::group())
                    .key("playground-list")
                    .size(width, view::list_height(height, leading_inset))
                    .px(8)
                    .pb(8)
                    .child(rows_column(ink, dark));
  el::ElCold& viewport = list.rare.deref_mut();
  viewport.scroll = false;  // read from the top: the first stories show, not the last
  viewport.scroll_axis = 0;
  parts.push_back(std::move(list));

  // The handlers below capture values too, so this fingerprint guards more than looks: with an old
  // `reduce_motion` the button would request the state already in force, and with an old
  // `stage_size` the menu would mark the wrong entry.
  FxState footer_shows;
  view::write_tokens(footer_shows, theme);
  footer_shows.write(&width, sizeof width);
  footer_shows.add(dark);
  footer_shows.add(reduce_motion);
  footer_shows.add(static_cast<uint64_t>(appearance));
  footer_shows.add(stage_size);
  footer_shows.add(sizes.size());
  for (const auto& [name, w, h] : sizes) {
    footer_shows.write_str(name);
    footer_shows.write(&w, sizeof w);
    footer_shows.write(&h, sizeof h);
  }
  parts.push_back(memo::declare("playground-stage-controls", footer_shows.finish(), [&] {
    std::vector<el::El> footer;
    // Without named sizes there is nothing to choose, so the button is left out and the footer
    // holds just the two switches.
    if (!sizes.empty()) {
      // `stage_size` counts from 1, with 0 for the window itself. With three named sizes, 2 shows
      // the name in sizes[1], while 0 and an out-of-range 4 both show "Window".
      const std::string name =
          stage_size != 0 && stage_size <= sizes.size() ? std::get<0>(sizes[stage_size - 1]) : std::string("Window");
      el::El size = items_centred(el::group()
                                      .key("playground-size")
                                      .h(24)
                                      .pl(8)
                                      .pr(4)
                                      .gap(2)
                                      .radius(6)
                                      .hover_color(theme.hover)
                                      .press_color(theme.press)
                                      .label("Stage size")
                                      .child(el::text(name).font(chrome_font(12, 500)).color(theme.text))
                                      .child(el::icon(view::CHEVRON_DOWN, 16).color(theme.muted)));
      size.role = "button";
      // The handler runs long after this build has returned, so it owns copies of the sizes and
      // the current choice instead of referring to this object.
      footer.push_back(std::move(size).on_press_tx<Controls>(
          [sizes = sizes, current = stage_size](Controls&, el::tx::Tx& tx) { view::open_size_menu(tx, sizes, current); }));
    }
    // Takes up the free width, which keeps the switches at the right edge with or without the size
    // button.
    footer.push_back(el::spacer());
    // The request carries the value to set, not a flip, so it's worked out from the state this
    // footer was built with.
    footer.push_back(view::icon_button(theme, "playground-reduce-motion", view::MOTION, "Reduce Motion", reduce_motion,
                                       dark, {Request::ReduceMotion{!reduce_motion}}));
    // The switch shows the stage's appearance now; a press forces the other one.
    const bool stage_dark = appearance == Appearance::System ? dark : appearance == Appearance::Dark;
    // With the system appearance in a dark window, `stage_dark` is true: the moon shows and a
    // press sends false. The button is passed as inactive in both states, so only its icon and
    // label tell them apart.
    footer.push_back(view::icon_button(theme, "playground-theme", stage_dark ? view::MOON : view::SUN,
                                       stage_dark ? "Dark appearance" : "Light appearance", false, dark,
                                       {Request::Appearance{!stage_dark}}));
    return items_centred(
        el::group().key("playground-stage-controls").size(width, 38).px(8).gap(2).children(std::move(footer)));
  }));

  return as_column(el::group()).size(width, height).children(std::move(parts));
}

// This const method only reads `controls.filter`; edits reach the text through filter_document, on
// the Controls passed to the handler. rows_column fingerprints the same text, so an edit also
// rebuilds the list.
el::El Core::filter_field(const tok::Tokens& theme, color::Color faint) const {
  el::El field = el::text_input(controls.filter, chrome_font(12, 500))
                     .key("playground-filter")
                     .single_line()
                     .color(theme.text)
                     .placeholder("Filter", faint)
                     .grow(1)
                     .min_w(0)
                     .label("Filter stories")
                     .on_edit<Controls>([](Controls& c) -> edit::TextEdit& { return filter_document(c); });
  // The caret and selection colours live in the input record, which is tested first because it may
  // be absent.
  if (field.rare->input) {
    el::InputSpec& input = *field.rare.deref_mut().input;
    input.caret_color = theme.text;
    input.selection_color = color::Color{theme.text.r, theme.text.g, theme.text.b, 0.2f};
  }
  return items_centred(el::group()
                           .w_full()
                           .h(24)
                           .px(8)
                           .radius(8)
                           .fill(theme.surface)
                           .outline(1, 0, theme.border)
                           .child(std::move(field)));
}

// Draws one group's header from its full path: the last part is the visible name, while the whole
// path serves to compare, count and send requests.
el::El Core::header_row(const tree::Row::Header& header, const tok::Tokens& theme, color::Color faint,
                        color::Color selection) const {
  const bool selected_header = selected_group && *selected_group == header.path;
  const bool folded = is_folded(header.path);
  // "Forms/Inputs" is shown as "Inputs"; a path without '/' is shown whole.
  const size_t slash = header.path.rfind('/');
  const std::string name = slash == std::string::npos ? header.path : header.path.substr(slash + 1);
  // Counts the items that pass the filter in this group and in its subgroups, whether it is folded
  // or not.
  size_t count = 0;
  for (const size_t i : order) {
    // The character after the prefix has to be '/': "Forms" takes in "Forms/Inputs" but not
    // "FormsOld". The size test comes first, so the index stays inside `g`.
    const std::string_view g = group(i);
    const bool inside = g == header.path || (g.size() > header.path.size() && g.starts_with(header.path) &&
                                             g[header.path.size()] == '/');
    if (inside && matches(i)) ++count;
  }
  // The number's key is the header's key with "group" turned into "count", which keeps the two
  // distinct. header_key has to go on containing "group": without it, find gives npos and replace
  // throws.
  std::string count_key = tree::Row::header_key(header.first, header.depth);
  count_key.replace(count_key.find("group"), 5, "count");

  el::El row =
      tree_row(tree::Row::header_key(header.first, header.depth), 24, header.depth, selected_header, theme, selection)
          .label((folded ? "Show " : "Hide ") + name)
          .child(view::all_centred(el::group().size(12, 24).child(
              el::icon(folded ? view::CHEVRON_RIGHT : view::CHEVRON_DOWN, 12).color(faint))))
          .child(el::text(name)
                     .font(chrome_font(11.5f, 600))
                     .color(selected_header || header.depth == 0 ? theme.text : theme.muted)
                     .truncate())
          .child(el::spacer())
          .child(el::text(fmt::format("{}", count)).key(count_key).font(chrome_font(12, 500)).color(faint).ml(6));
  row.role = "button";
  // One press queues two requests, selecting the group before toggling its fold. The path is
  // copied because `header` belongs to the local row list in rows_column, which is gone by the
  // time of a press.
  return std::move(row).on_press_tx<Controls>([path = header.path](Controls&, el::tx::Tx& tx) {
    tx.playground({Request::SelectGroup{path}});
    tx.playground({Request::Fold{path, FoldAction::Toggle}});
  });
}

el::El Core::story_row(const tree::Row::Item& item, const tok::Tokens& theme, color::Color faint,
                       color::Color selection) const {
  // `selected` keeps its item while a group is selected. The fill then moves to the header, but
  // the item's text stays in the stronger colour, since that test looks at the index alone.
  const bool selected_item = item.index == selected && !selected_group;
  const std::string label(leaf(item.index));
  el::El row = tree_row(fmt::format("playground-item-{}", item.index), 28, item.depth, selected_item, theme, selection)
                   .label(label)
                   .child(el::text(label)
                              .font(chrome_font(13, 400))
                              .color(item.index == selected ? theme.text : theme.muted)
                              .truncate());
  // The spacer pushes the motion icon to the right edge, marking items that have a trigger of
  // their own.
  if (has_own_trigger(item.index)) {
    row = std::move(row).child(el::spacer()).child(
        el::icon(view::MOTION, 12).key(fmt::format("playground-motion-{}", item.index)).color(faint).ml(6));
  }
  // The request names the item's index, not its place among the visible rows, so filtering and
  // folding don't change what a press selects.
  return queues(std::move(row), {Request::Select{item.index}});
}

}  // namespace vorn::playground::live
