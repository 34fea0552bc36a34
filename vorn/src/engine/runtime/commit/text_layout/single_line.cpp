/*
 * Turns the caret of an input into a byte index in the displayed text, then into an x position and
 * a scroll offset that keeps it in view. The index picks a cluster of the layout, the cluster
 * gives the caret's x, and the previous offset is moved just enough to show it. Offsets are stored
 * in points per input key and computed in device pixels.
 */
#include "vorn/src/engine/runtime/commit/text_layout/single_line.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/text/edit/text_edit.h"
#include "vorn/src/text/engine/cursor.h"

namespace vorn::runtime::text_layout {

namespace {

constexpr float kCaretWidth = 1.5f;  // points

bool continuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

size_t chars_before(std::string_view text, size_t end) {
  return size_t(std::count_if(text.begin(), text.begin() + std::ptrdiff_t(end), [](char c) { return !continuation(c); }));
}

}  // namespace

size_t caret_index(const edit::TextEdit& edit, std::string_view shown) {
  const std::string_view text = edit.text();
  size_t index;
  if (edit.preedit && !edit.concealed()) {
    // A composition starts at the lower end of the selection, moved back to the first byte of a
    // character. With that start at 2 and 6 composed bytes, a composition cursor ending at 3 gives
    // index 5, and no cursor gives 8.
    size_t s = std::min(edit.anchor, edit.caret);
    if (s >= text.size()) s = text.size();
    while (s > 0 && s < text.size() && continuation(text[s])) --s;
    const size_t composed = edit.preedit->text.size();
    index = s + (edit.preedit->cursor ? std::min<size_t>(edit.preedit->cursor->second, composed) : composed);
  } else if (edit.concealed()) {
    // Each character before the caret takes three bytes of the displayed text, so a caret after 4
    // characters gives 12 whatever their own byte lengths; a fixed mask does not reveal the
    // caret's place.
    if (edit.fixed_mask()) index = text.empty() ? 0 : 36;
    else index = 3 * chars_before(text, std::min<size_t>(edit.caret, text.size()));
  } else {
    index = std::min<size_t>(edit.caret, text.size());
  }
  return std::min(index, shown.size());
}

float single_line_offset(const edit::TextEdit& edit, std::string_view shown, const sys::paragraph::Layout& layout,
                         float previous, float scale, float width) {
  const auto i = uint32_t(caret_index(edit, shown));
  // Stands when no cluster holds the index, as with a caret at the end of the text.
  text::cursor::Cursor at{uint32_t(layout.text().size()), text::cursor::Affinity::Upstream};
  for (const auto& cluster : layout.clusters()) {
    if (cluster.start <= i && i < cluster.end) {
      at = {cluster.start, text::cursor::Affinity::Downstream};
      break;
    }
  }
  const float w = kCaretWidth * scale;
  const float rounded = std::trunc(w + std::copysign(0.49999997f, w));
  const auto x = float(text::cursor::cursor_geometry(at, layout, w).x0);
  float offset = previous * scale;
  // The order matters: first bring the caret in from the right, then from the left, then keep the
  // offset between zero and the end of the text. With width 100, caret x 130, a rounded caret of 2
  // and no previous offset, the result is 130 - 100 + 2 = 32.
  if (x - offset > width - rounded) offset = x - width + rounded;
  offset = std::min(offset, x);
  offset = std::max(offset, 0.0f);
  return std::min(offset, std::max(rounded + layout.full_width() - width, 0.0f));
}

float single_line_scroll(FxHashMap<std::string, float>& scrolls, std::string_view key, const edit::TextEdit& edit,
                         std::string_view shown, const sys::paragraph::Layout& layout, float scale, float width) {
  if (!edit.focused) {
    if (auto it = scrolls.find(key); it != scrolls.end()) scrolls.erase(it);
    return 0;
  }
  auto it = scrolls.find(key);
  const float previous = it == scrolls.end() ? 0.0f : it->second;
  const float offset = single_line_offset(edit, shown, layout, previous, scale, width);
  // Dividing by the scale lets the offset fit again if the next call comes with another scale.
  scrolls[std::string(key)] = offset / scale;
  return offset;
}

}  // namespace vorn::runtime::text_layout
