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

#include "vorn/src/color/color.h"
#include "vorn/src/edit/text_edit.h"
#include "vorn/src/callback/callback.h"
#include "vorn/src/text/span/pill_chip.h"
#include "vorn/src/text/span/span.h"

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
  Callback<edit::TextEdit&(states::States&)> edit_accessor;
  Callback<void(states::States&, tx::Tx&)> submit;
  Callback<bool(states::States&, const edit::keys::KeyEvent&, tx::Tx&)> input_key;
  // A pill's chip from its data text; the chip gets the pill's range.
  Callback<std::optional<text::span::PillChip>(std::string_view)> pill_chip;
  // The picture of a pill without a chip of its own, from its data text.
  Callback<std::shared_ptr<const pixels::Pixels>(std::string_view)> pill_image;
  std::array<Callback<void(states::States&, tx::Tx&)>, 2> other_callbacks;
  std::array<uint8_t, 4> flags{};  // [1] single line, [2] placeholder set
  std::optional<bool> option;
};

}  // namespace vorn::el
