#pragma once
// The caret of a text input in its displayed text, and the horizontal scroll that keeps it in
// view in a single-line input whose text is wider than its box.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/src/fx_hash.h"
#include "sys/paragraph/layout.h"

namespace vorn::edit { class TextEdit; }

namespace vorn::runtime::text_layout {

// The caret's byte index in `shown`, the displayed text: after the composition's cursor while
// composing, among the bullets of a concealed secret, else the caret itself. A concealed secret
// shows bullets whatever is being composed, so its composition is ignored.
size_t caret_index(const edit::TextEdit& edit, std::string_view shown);

// The scroll offset in device pixels that keeps the caret inside a box `width` pixels wide,
// moving as little as possible from `previous` (points).
float single_line_offset(const edit::TextEdit& edit, std::string_view shown, const sys::paragraph::Layout& layout,
                         float previous, float scale, float width);

// The same with the previous offset kept per input key; an input without focus shows its text
// from the start and forgets its offset.
float single_line_scroll(FxHashMap<std::string, float>& scrolls, std::string_view key, const edit::TextEdit& edit,
                         std::string_view shown, const sys::paragraph::Layout& layout, float scale, float width);

}  // namespace vorn::runtime::text_layout
