#pragma once
// The text-input description an element made by `text_input` carries: its own copy of the edited
// document and the input callbacks.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/src/text/clipboard/content.h"
#include "vorn/src/core/color/color.h"
#include "vorn/src/text/edit/text_edit.h"
#include "vorn/src/core/callback/callback.h"
#include "vorn/src/core/text_span/pill_chip.h"
#include "vorn/src/core/text_span/span.h"

namespace vorn::states { class States; }
namespace vorn::el::tx { class Tx; }

namespace vorn::el {

struct InputSpec {
  edit::TextEdit edit{};
  std::string placeholder;
  std::vector<text::span::Span> extra_spans;  // over the document's source ranges
  edit::model::RichStyle rich_style;
  color::Color placeholder_color{1, 1, 1, 0.4f};
  color::Color caret_color{1, 1, 1, 1};
  color::Color selection_color{1, 1, 1, 0.2f};
  // Chosen by the element's builder: the window's foreground then leaves them be.
  bool caret_color_set = false;
  bool selection_color_set = false;
  Callback<edit::TextEdit&(states::States&)> edit_accessor;
  Callback<void(states::States&, tx::Tx&)> submit;
  Callback<bool(states::States&, const edit::keys::KeyEvent&, tx::Tx&)> input_key;
  // A pill's chip from its data text; the chip gets the pill's range.
  Callback<std::optional<text::span::PillChip>(std::string_view)> pill_chip;
  // The picture of a pill without a chip of its own, from its data text.
  Callback<std::shared_ptr<const pixels::Pixels>(std::string_view)> pill_image;
  // Runs after an edit that changed the text.
  Callback<void(states::States&, tx::Tx&)> on_change;
  // Offered pasted content first; true when it took the paste.
  Callback<bool(states::States&, const clipboard::content::ClipboardContent&, tx::Tx&)> paste;
  // [0] concealed entry, [1] single line, [2] placeholder set, [3] edits keep motion (the
  // transaction's continuity flag is its negation).
  std::array<uint8_t, 4> flags{};
  std::optional<bool> option;  // the editor's pill-chip display, when declared
};

}  // namespace vorn::el
