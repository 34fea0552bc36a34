// Text builders: font, wrapping, elision, line limits, strike-through, selection and the text
// input's line mode and placeholder.
#include <string>

#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"

namespace vorn::el {

text_spec::TextSpec& El::text_mut() { return cold::detail::make_unique(text); }

El&& El::font(const text::FontSpec& value) && {
  if (!text) return std::move(*this);
  auto& spec = text_mut();
  spec.font = value;
  spec.key_valid = false;  // a stored key was made for the old font
  // Bold runs of a rich input take their weight from the font.
  if (rare->input) return std::move(*this).sync_input_rich();
  return std::move(*this);
}

El&& El::wrap() && {
  if (text) text_mut().wrap = true;
  return std::move(*this);
}

El&& El::avoid_orphans() && {
  if (text) text_mut().avoid_orphans = true;
  return std::move(*this);
}

El&& El::elide(uint8_t mode) && {
  if (rare->input) return std::move(*this);
  if (text) {
    auto& spec = text_mut();
    spec.wrap = false;
    spec.conceal_glyphs = false;
    spec.max_lines = 0;
    spec.elide = true;
    spec.fade_out = false;
    spec.elide_mode = mode;
  }
  // An elided box gives way to its siblings instead of pushing them out.
  style.set_flex_shrink(1.0f);
  style.set_min_width(layout_engine::Dim::points(0));
  return std::move(*this);
}

El&& El::truncate() && { return std::move(*this).elide(0); }

El&& El::max_lines(uint64_t n) && {
  if (rare->input || !text) return std::move(*this);
  auto& spec = text_mut();
  spec.wrap = true;
  spec.max_lines = n;
  spec.elide = false;
  spec.fade_out = false;
  return std::move(*this);
}

El&& El::strike(uint32_t start, uint32_t end, std::optional<color::Color> value) && {
  if (text && start < end) text_mut().rare.deref_mut().strikes.push_back({start, end, value});
  return std::move(*this);
}

El&& El::selectable(bool on) && {
  if (!text || rare->input || text->secure) return std::move(*this);
  text_mut().selectable = on;
  if (on) {
    // The I-beam, unless the element chose a cursor of its own; a pointing hand chosen for a
    // text with links gives way too, since the links show their own.
    const std::optional<Cursor>& cursor = handlers->cursor;
    if (!cursor || (cursor->kind == Cursor::kPointingHand && !text->rare->links.empty())) {
      handlers.deref_mut().cursor = Cursor{Cursor::kText, {}};
    }
  }
  return std::move(*this);
}

El&& El::single_line() && {
  if (!rare->input) return std::move(*this);
  InputSpec& input = *rare.deref_mut().input;
  input.flags[1] = 1;
  input.edit.line_mode = 1;
  if (!text) return std::move(*this);
  auto& spec = text_mut();
  spec.wrap = false;
  spec.conceal_glyphs = false;
  // A concealed document now shows one bullet per character instead of the fixed mask.
  if (input.edit.concealed()) spec.replace_content(std::string(input.edit.display().text.view()));
  return std::move(*this);
}

El&& El::placeholder(std::string_view value, color::Color color) && {
  if (!rare->input) return std::move(*this);
  InputSpec& input = *rare.deref_mut().input;
  input.placeholder = std::string(value);
  input.placeholder_color = color;
  input.flags[2] = 1;
  return std::move(*this);
}

El&& El::caret_color(color::Color value) && {
  if (!rare->input) return std::move(*this);
  InputSpec& input = *rare.deref_mut().input;
  input.caret_color = value;
  input.caret_color_set = true;
  return std::move(*this);
}

El&& El::selection_color(color::Color value) && {
  if (rare->input) {
    InputSpec& input = *rare.deref_mut().input;
    input.selection_color = value;
    input.selection_color_set = true;
  } else if (text) {
    text_mut().selection_color = value;
  }
  return std::move(*this);
}

}  // namespace vorn::el
