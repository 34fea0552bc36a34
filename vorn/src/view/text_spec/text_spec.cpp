/*
 * Keeps a text record's displayed content, its byte ranges and its untransformed source in step,
 * and wipes secret text as it is dropped. `apply_case` turns source offsets into display offsets
 * and stores the map, which `source_slice` uses to go back; `copy_slice` builds on that. Changes
 * to the content or spans clear `key_valid`, so that a layout does not reuse a shape key made for
 * the earlier text.
 */
#include "vorn/src/view/text_spec/text_spec.h"

#include <algorithm>

#include "base/src/secret_buffer.h"

namespace vorn::el::text_spec {

namespace {

void wipe(std::string& text) {
  // Covers the capacity rather than the size, because a longer earlier text may have left bytes
  // past the current end.
  secure_zero(text.data(), text.capacity());
  text.clear();
}

// UTF-8 continuation bytes have the top bits 10. In a two-byte character at offset 0, offsets 0
// and 2 are boundaries and 1 is not.
bool char_boundary(std::string_view text, uint32_t at) {
  return at == text.size() || (at < text.size() && (uint8_t(text[at]) & 0xC0) != 0x80);
}

// Replaces every span by its pieces between the ring boundaries that fall strictly inside it,
// so that a ring's edges always meet span edges.
void cut_spans_at_rings(std::vector<text::span::Span>& spans, const std::vector<text::span::Ring>& rings) {
  std::vector<text::span::Span> out;
  out.reserve(spans.size());
  std::vector<uint32_t> cuts;
  for (const text::span::Span& span : spans) {
    cuts.assign({span.start, span.end});
    for (const text::span::Ring& ring : rings) {
      for (uint32_t at : {ring.start, ring.end}) {
        if (at > span.start && at < span.end) cuts.push_back(at);
      }
    }
    std::sort(cuts.begin(), cuts.end());
    // Rings may share an edge, and a repeated cut would yield an empty piece. Span 0–10 with ring
    // 3–7 becomes 0–3, 3–7 and 7–10; a span that was empty already is dropped.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      text::span::Span piece = span;
      piece.start = cuts[i];
      piece.end = cuts[i + 1];
      out.push_back(piece);
    }
  }
  spans = std::move(out);
}

}  // namespace

TextSpec::~TextSpec() {
  if (secure) secure_zero(content.data(), content.capacity());
}

TextRare::~TextRare() {
  if (case_source) case_source->wipe();
}

// Expects the content and ranges in source offsets. Another run with a case set would transform
// the displayed text again and keep that as the source.
void TextSpec::apply_case() {
  key_valid = false;
  if (secure) {
    case_.reset();
    return;
  }
  // Must precede the remapping below, while spans and rings are both still in source offsets.
  if (!rare->rings.empty()) cut_spans_at_rings(spans, rare->rings);
  if (!case_) return;

  auto [display, source] = text::case_::transform(content, *case_);
  const auto length = uint32_t(display.size());
  auto remap = [&](uint32_t& start, uint32_t& end) {
    const uint32_t s = text::case_::display_start(source, start);
    end = text::case_::display_end(source, end, length);
    start = s;
  };
  TextRare& more = rare.deref_mut();
  for (auto& s : spans) remap(s.start, s.end);
  for (auto& l : more.links) remap(l.start, l.end);
  for (auto& n : more.no_copy) remap(n.start, n.end);
  for (auto& r : more.rings) remap(r.start, r.end);
  for (auto& s : more.strikes) remap(s.start, s.end);
  for (auto& h : more.highlights) remap(h.start, h.end);

  // The source holds the old content (moved, never copied); the previous source goes.
  source.text = std::move(content);
  // The old content has to be moved into the source first, or this assignment would lose it.
  content = std::move(display);
  more.case_source = std::move(source);
}

void TextSpec::conceal() {
  if (!secure) return;
  revealed = false;
  key_valid = false;
  std::string bullets;
  if (!content.empty()) {
    // The count is fixed, so the bullets do not show how long the text is. It is decided before
    // `replace_content` wipes the content that the emptiness test reads.
    for (int i = 0; i < 12; ++i) bullets += "\xE2\x80\xA2";
  }
  replace_content(std::move(bullets));
  case_.reset();
  spans.clear();
  if (rare.present()) {
    TextRare& more = rare.deref_mut();
    // Wiped before the reset, because `~TextRare` wipes only a source that is still held.
    if (more.case_source) more.case_source->wipe();
    more.case_source.reset();
    more.links.clear();
    more.rings.clear();
    more.strikes.clear();
    more.blocks.clear();
    more.soft_breaks.clear();
    more.pills.clear();
    more.no_copy.clear();
  }
  wrap = false;
  conceal_glyphs = false;
  max_lines = 0;
}

std::string_view TextSpec::source_text() const { return rare->case_source ? rare->case_source->text : content; }

std::optional<std::string_view> TextSpec::source_slice(uint32_t start, uint32_t end) const {
  std::string_view text = content;
  if (const auto& source = rare->case_source) {
    text = source->text;
    const uint32_t s = text::case_::source_start(*source, start);
    end = text::case_::source_end(*source, end);
    start = s;
  }
  // Checked after mapping to source offsets. Reversed ends are refused first, since `end - start`
  // is unsigned and would wrap.
  if (start > end || end > text.size() || !char_boundary(text, start) || !char_boundary(text, end)) {
    return std::nullopt;
  }
  return text.substr(start, end - start);
}

std::optional<std::string> TextSpec::copy_slice(uint32_t a, uint32_t b) const {
  // A reversed range is no range, as for every other source lookup (not an empty copy).
  if (secure || a > b) return std::nullopt;
  std::string out;
  uint32_t position = a;
  auto append = [&](uint32_t from, uint32_t to) {
    auto part = source_slice(from, to);
    if (part) out += *part;
    return part.has_value();
  };
  // Relies on ranges sorted by start. Copying 0–10 around 3–5 appends 0–3 and 5–10; one piece that
  // cannot be sliced fails the whole copy.
  for (const NoCopy& range : rare->no_copy) {
    if (!(range.end > a && range.start < b)) continue;
    if (range.start > position && !append(position, range.start)) return std::nullopt;
    // The maximum keeps a range nested in an earlier one from moving the position back.
    position = std::max(position, range.end);
  }
  if (position < b && !append(position, b)) return std::nullopt;
  return out;
}

void TextSpec::replace_content(std::string text) {
  // Wiped before the move, which may release the old buffer with its bytes still in it.
  wipe(content);
  content = std::move(text);
  key_valid = false;
}

}  // namespace vorn::el::text_spec
