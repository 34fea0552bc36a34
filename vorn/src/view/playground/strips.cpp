/*
 * Builds the shared pieces of the playground's chrome: fonts, alignment helpers, icon buttons,
 * keycaps and the strips of variants and triggers. The helpers take an element by value and return
 * it changed, so calls nest. Presses here change no state themselves: they go through queues(),
 * which hands a Request to the transaction. The strips and icon buttons are drawn purely from
 * their arguments, so the caller supplies the current choice and colours on each build.
 */
#include "vorn/src/view/playground/strips.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/src/utf8.h"
#include "vorn/src/view/el/playground_controls.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/view/playground/keycaps.h"

namespace vorn::playground::view {
namespace {

// The box both strips share.
el::El strip_box(std::string_view key, std::vector<el::El> buttons, const tok::Tokens& theme) {
  // An empty button list still gives the padded, outlined box.
  return as_column(el::group())
      .key(key)
      .w_full()
      .padding(4)
      .gap(2)
      .radius(12)
      .fill(theme.surface)
      .outline(1, 0, theme.border)
      .children(std::move(buttons));
}

el::El strip_button(std::string key, const tok::Tokens& theme, color::Color accent_wash, std::string cap_label,
                    std::string label, color::Color ink) {
  // `label` is copied for the accessible label first and moved into the visible text last; a use
  // after that move would find it emptied.
  el::El button = el::group()
                      .key(key)
                      .w_full()
                      .h(28)
                      .px(4)
                      .gap(8)
                      .radius(8)
                      .focusable(true)
                      .focus_highlight(accent_wash)
                      .press_color(theme.press)
                      .label(label)
                      .child(keycap(theme, std::move(cap_label)))
                      .child(el::text(std::move(label)).font(chrome_font(13, 400)).color(ink).truncate());
  return items_centred(std::move(button));
}

}  // namespace

// Starts from the default font and changes size and weight only, so the chrome follows the default
// in everything else.
text::FontSpec chrome_font(float size, float weight) {
  text::FontSpec font = el::text_spec::TextSpec::default_font();
  font.size = size;
  font.weight = weight;
  return font;
}

el::El as_column(el::El e) {
  e.style.modify_cold([](layout_engine::Style& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return e;
}

// Makes an element a button in role and behaviour. The handler keeps its own copy of the request
// and passes it on unchanged, so repeated presses queue the same one; a toggle therefore needs a
// rebuild to send the opposite value.
el::El queues(el::El e, Request request) {
  e.role = "button";
  return std::move(e).on_press_tx<Controls>([request](Controls&, el::tx::Tx& tx) { tx.playground(request); });
}

// Centres across the main axis only: in a row, children line up vertically but still start from
// the left. all_centred also centres them along the main axis.
el::El items_centred(el::El e) {
  e.style.modify_cold([](layout_engine::Style& s) { s.align_items.keyword = layout_engine::AlignKeyword::Center; });
  return e;
}

el::El all_centred(el::El e) {
  e.style.modify_cold([](layout_engine::Style& s) {
    s.align_items.keyword = layout_engine::AlignKeyword::Center;
    s.justify_content.keyword = layout_engine::ContentKeyword::Center;
  });
  return e;
}

// Feeds the raw bytes of the colours in a fixed order, so two themes with equal tokens leave the
// same fingerprint. The sidebar uses this to decide when its memoized rows can be reused.
void write_tokens(FxState& state, const tok::Tokens& theme) {
  for (const color::Color& c : theme.in_order()) state.write(&c, sizeof c);
}

color::Color selected_fill(const tok::Tokens& theme, bool dark) { return dark ? theme.selected_strong : theme.selected; }

el::El keycap(const tok::Tokens& theme, std::string label) {
  // The minimum width gives one-character caps the same box, so the labels beside them line up;
  // longer caps grow with their text.
  el::El cap = el::group()
                   .key("cap")
                   .h(20)
                   .min_w(22)
                   .px(6)
                   .radius(4)
                   .fill(theme.selected)
                   .child(el::text(std::move(label)).font(chrome_font(12, 500)).color(theme.text));
  return all_centred(std::move(cap));
}

el::El icon_button(const tok::Tokens& theme, std::string key, const el::IconRecord& icon, std::string label,
                   bool active, bool dark, Request request) {
  el::El button = el::group()
                      .key(key)
                      .size(24, 24)
                      .radius(6)
                      .press_color(theme.press)
                      .label(label)
                      .help(label)
                      .child(el::icon(icon, 16).color(active ? theme.text : theme.muted));
  // An active button uses its fill as the hover colour too, so the pointer doesn't hide that it is
  // on.
  if (active) button = std::move(button).fill(selected_fill(theme, dark)).hover_color(selected_fill(theme, dark));
  else button = std::move(button).hover_color(theme.hover);
  return queues(all_centred(std::move(button)), std::move(request));
}

el::El variants_strip(const tok::Tokens& theme, bool dark, color::Color accent_wash,
                      const std::vector<std::string>& names, uint32_t chosen) {
  std::vector<el::El> buttons;
  // Digit keys reach nine variants; the rest get no button either.
  for (uint32_t i = 0; i < std::min<size_t>(names.size(), 9); ++i) {
    // A `chosen` past the last button simply highlights none.
    const bool is_chosen = i == chosen;
    // Positions count from 0 in keys and requests but from 1 on the caps: the second variant shows
    // "2" and sends Variant{1}.
    el::El button = strip_button(fmt::format("playground-variant-{}", i), theme, accent_wash, fmt::format("{}", i + 1),
                                 names[i], is_chosen ? theme.text : theme.muted);
    if (is_chosen) button = std::move(button).fill(selected_fill(theme, dark));
    buttons.push_back(queues(std::move(button), Request{Request::Variant{i}}));
  }
  return strip_box("playground-variants", std::move(buttons), theme);
}

el::El triggers_strip(const tok::Tokens& theme, color::Color accent_wash,
                      const std::vector<std::pair<char32_t, std::string>>& triggers) {
  std::vector<el::El> buttons;
  for (const auto& [key, label] : triggers) {
    // The key character itself, in UTF-8, names the button.
    std::string name = "playground-trigger-";
    utf8::append(name, key);
    el::El button = strip_button(std::move(name), theme, accent_wash, cap(key), label, theme.text);
    // The letter r stands for replay: an entry with that key keeps its label and place in the
    // strip, but its press sends Replay instead of Trigger. The comparison is exact, so a capital
    // R is an ordinary trigger.
    const Request request = key == U'r' ? Request{Request::Replay{}} : Request{Request::Trigger{key}};
    buttons.push_back(queues(std::move(button), request));
  }
  return strip_box("playground-triggers", std::move(buttons), theme);
}

}  // namespace vorn::playground::view
