// Keeping a text input's text record in line with its document: pills, styled runs, strikes,
// links and line blocks, all over the display text (composition spliced in, secrets concealed).
#include <algorithm>

#include "vorn/src/text/edit/text_edit.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"

namespace vorn::el {

namespace {

// Plain text: nothing to style, so the display needs no runs, pills or blocks.
bool plain_document(const edit::TextEdit& doc) {
  return doc.marks.empty() && !doc.pending &&
         std::all_of(doc.blocks.begin(), doc.blocks.end(),
                     [](const edit::model::Block& b) { return b.kind == edit::model::Paragraph; });
}

// The colour a chip's label is drawn in: its own, else the input's pill colour when set to one.
std::optional<color::Color> chip_text_color(const text::span::PillChip& chip, const text_spec::TextSpec& spec) {
  if (chip.text_color) return chip.text_color;
  if (spec.rare->pill_color && *spec.rare->pill_color) return **spec.rare->pill_color;
  return std::nullopt;
}

}  // namespace

El&& El::sync_input_pills() && {
  if (!rare->input || !text) return std::move(*this);
  const InputSpec& input = *rare->input;
  const edit::TextEdit& doc = input.edit;
  if (plain_document(doc) || doc.secure()) {
    if (!text->rare->pills.empty()) text_mut().rare.deref_mut().pills.clear();
    return std::move(*this);
  }
  std::vector<text::span::PillChip> chips;
  for (const edit::DisplayPill& pill : doc.display_pills()) {
    std::optional<text::span::PillChip> chip;
    if (input.pill_chip) chip = (*input.pill_chip)(pill.label);
    if (!chip) {
      chip.emplace();
      if (input.pill_image) chip->image = (*input.pill_image)(pill.label);
    }
    chip->start = pill.start;
    chip->end = pill.end;
    chips.push_back(std::move(*chip));
  }
  auto& spec = text_mut();
  spec.rare.deref_mut().pills = std::move(chips);
  spec.key_valid = false;
  return std::move(*this);
}

El&& El::sync_input_rich() && {
  if (!rare->input || !text) return std::move(*this);
  const InputSpec& input = *rare->input;
  const edit::TextEdit& doc = input.edit;
  auto& spec = text_mut();
  spec.rare.deref_mut().rich_style = input.rich_style;

  if (plain_document(doc) && input.extra_spans.empty()) {
    spec.spans.clear();
    spec.rare.deref_mut().strikes.clear();
    spec.rare.deref_mut().blocks.clear();
    spec.rare.deref_mut().soft_breaks.clear();
    spec.rare.deref_mut().pills.clear();
    return std::move(*this);
  }

  edit::RichDisplaySpecs display = doc.rich_display_specs(spec.font.weight, spec.rare->rich_style);
  std::vector<text::span::Span> spans = std::move(display.spans);
  // Extra spans are written over the document; a composition may split one in two.
  for (const text::span::Span& extra : input.extra_spans) {
    for (const auto& [start, end] : doc.map_range_to_display(extra.start, extra.end)) {
      text::span::Span piece = extra;
      piece.start = start;
      piece.end = end;
      spans.push_back(piece);
    }
  }
  for (const text::span::PillChip& chip : spec.rare->pills) {
    if (auto color = chip_text_color(chip, spec)) {
      text::span::Span label;
      label.start = chip.start;
      label.end = chip.end;
      label.color = color;
      spans.push_back(label);
    }
  }
  spans = text::span::flatten_spans(spans);
  // An all-zero underline means "in the text colour": the run's own, else the element's.
  for (text::span::Span& s : spans) {
    const bool text_colored = s.underline && s.underline->r == 0 && s.underline->g == 0 &&
                              s.underline->b == 0 && s.underline->a == 0;
    if (text_colored) s.underline = s.color ? *s.color : spec.color;
  }

  spec.spans = std::move(spans);
  spec.rare.deref_mut().strikes = std::move(display.strikes);
  spec.rare.deref_mut().blocks = std::move(display.blocks);
  spec.rare.deref_mut().soft_breaks = doc.soft_breaks;
  spec.rare.deref_mut().links = std::move(display.links);
  spec.key_valid = false;
  return std::move(*this);
}

}  // namespace vorn::el
