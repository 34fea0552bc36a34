// What a text input draws: the display text (concealed or with the composition spliced in), the
// mapping of positions between document and display, pills, and the rich display specs. Also
// switching secure entry on and off, and concealing a secure document for good.
#include <algorithm>

#include "base/src/utf8.h"
#include "base/src/fatal.h"
#include "vorn/src/text/edit/text_edit.h"

namespace vorn::edit {

using model::Block;
using model::MarkKind;
using model::MarkRange;

namespace {

// Builds what a text input shows from the document's text and maps positions between the two. The
// display takes one of three forms: secure text (bullets, or plain when revealed), text with the
// composition spliced over the selection, or the text unchanged. The mapping methods repeat those
// choices, so a change to one form must be made in display(), display_index() and model_index()
// together. Pills and rich specs go through map_range_to_display() when a composition is present.
// set_secure() and conceal() change the document; the other methods only read it.
constexpr std::string_view kBullet = "\xe2\x80\xa2";
// Twelve bullets of three UTF-8 bytes each, 12 * 3 = 36; this must match the bullets(12) that
// display() produces for line mode 2.
constexpr uint64_t kMaskBytes = 36;  // twelve bullets

// Counts every byte that is not a continuation byte, so "aé" is three bytes but two characters.
uint64_t count_chars(std::string_view text) {
  uint64_t n = 0;
  for (char c : text) n += !utf8::is_continuation(c);
  return n;
}

SecretBuffer bullets(uint64_t count) {
  SecretBuffer out;
  out.reserve(count * kBullet.size());
  for (uint64_t i = 0; i < count; ++i) out.append(kBullet);
  return out;
}

}  // namespace

DisplayText TextEdit::display() const {
  DisplayText out;
  std::string_view t = text();
  // Secure text is handled before the composition, so a composition is never spliced into it. Line
  // mode 2 shows twelve bullets for any non-empty text, which hides its length; the other modes
  // show one bullet per character.
  if (secure_) {
    if (revealed) out.text.assign(t);
    else if (line_mode == 2) out.text = t.empty() ? SecretBuffer() : bullets(12);
    else out.text = bullets(count_chars(t));
    return out;
  }
  // The composition stands in place of the selected bytes. With "abcdef", a range of 2 to 4 and
  // the composition "XYZ", the display is "abXYZef" and the composition lies at 2 to 5.
  if (preedit) {
    auto [lo, hi] = range();
    out.text.reserve(t.size() - (hi - lo) + preedit->text.size());
    out.text.append(t.substr(0, lo));
    out.text.append(preedit->text.view());
    out.text.append(t.substr(hi));
    out.preedit = std::pair<uint32_t, uint32_t>(static_cast<uint32_t>(lo), static_cast<uint32_t>(lo + preedit->text.size()));
    return out;
  }
  out.text.assign(t);
  return out;
}

uint64_t TextEdit::display_index(uint64_t i) const {
  std::string_view t = text();
  // Under the fixed mask single positions have no counterpart, so each one maps to the end of the
  // mask, or to 0 when the text is empty.
  if (fixed_mask()) return t.empty() ? 0 : kMaskBytes;
  if (!concealed()) return std::min<uint64_t>(i, t.size());
  i = std::min<uint64_t>(i, t.size());
  // A position within a character has no bullet edge to map to and counts as a caller's error. The
  // end of the text is excluded first because there is no byte to read there.
  if (i < t.size() && utf8::is_continuation(t[i])) fatal("edit: concealed index inside a character");
  // Each character before the index became one three-byte bullet: in "aé", index 3 follows two
  // characters and maps to 6.
  return 3 * count_chars(t.substr(0, i));
}

uint64_t TextEdit::model_index(uint64_t d) const {
  std::string_view t = text();
  // The inverse of the fixed mask cannot tell positions apart, so each display index leads to the
  // end of the text.
  if (fixed_mask()) return t.size();
  if (!concealed()) return std::min<uint64_t>(d, t.size());
  // Division rounds down to the start of the bullet that was hit, and each step then passes one
  // whole character. In "aéb", display index 7 gives two steps and ends at byte 3. An index beyond
  // the last bullet stops at the end of the text.
  uint64_t steps = d / 3, p = 0;
  while (steps > 0 && p < t.size()) {
    ++p;
    while (p < t.size() && utf8::is_continuation(t[p])) ++p;
    --steps;
  }
  return p;
}

std::pair<uint64_t, uint64_t> TextEdit::display_selection_range(uint64_t a, uint64_t b) const {
  std::string_view t = text();
  // display_index() would send both ends to 36 and collapse the selection, so under the fixed mask
  // any non-empty selection covers the whole mask instead.
  if (fixed_mask()) {
    if (a == b || t.empty()) return {0, 0};
    return {0, kMaskBytes};
  }
  if (!concealed()) return {std::min<uint64_t>(a, t.size()), std::min<uint64_t>(b, t.size())};
  return {display_index(a), display_index(b)};
}

std::vector<std::pair<uint32_t, uint32_t>> TextEdit::map_range_to_display(uint64_t start, uint64_t end) const {
  using Range = std::pair<uint32_t, uint32_t>;
  // Concealed text yields no ranges, so marks cannot show where they lie in it.
  if (concealed() || start >= end) return {};
  start = floor_boundary(start);
  end = floor_boundary(end);
  // Checked again because moving both ends to character boundaries can make the range empty.
  if (start >= end) return {};
  if (!preedit) return {Range(start, end)};
  auto [lo, hi] = range();
  uint64_t p = preedit->text.size();
  if (lo >= end) return {Range(start, end)};
  // Signed, since the composition may be shorter than the bytes it replaces: with lo 2, hi 6 and
  // one composed byte the shift is -3.
  int64_t shift = static_cast<int64_t>(lo + p) - static_cast<int64_t>(hi);
  auto shifted = [&](uint64_t v) { return static_cast<uint32_t>(static_cast<int64_t>(v) + shift); };
  std::vector<Range> out;
  // Bytes between lo and hi are not displayed, so only the parts outside them survive. With the
  // same numbers, 1 to 8 becomes 1 to 2 and 3 to 5; a range wholly inside yields nothing.
  if (start < hi) {
    if (start < lo) out.emplace_back(start, lo);
    if (hi < end) out.emplace_back(static_cast<uint32_t>(lo + p), shifted(end));
    return out;
  }
  return {Range(shifted(start), shifted(end))};
}

std::vector<std::pair<std::pair<uint64_t, uint64_t>, std::string>> TextEdit::pills() const {
  std::vector<std::pair<std::pair<uint64_t, uint64_t>, std::string>> out;
  std::string_view t = text();
  for (const MarkRange& r : marks) {
    // The bounds are tested before the substr below, which throws when its start lies past the
    // end.
    if (r.mark.kind != MarkKind::Pill || r.start >= r.end || r.end > t.size()) continue;
    if (floor_boundary(r.start) != r.start || floor_boundary(r.end) != r.end) continue;
    if (t.substr(r.start, r.end - r.start).find('\n') != std::string_view::npos) continue;
    out.push_back({{r.start, r.end}, r.mark.payload});
  }
  return out;
}

std::vector<DisplayPill> TextEdit::display_pills() const {
  std::vector<DisplayPill> out;
  if (secure_) return out;
  for (const MarkRange& r : marks) {
    if (r.mark.kind != MarkKind::Pill) continue;
    if (!preedit) {
      uint64_t s = floor_boundary(r.start), e = floor_boundary(r.end);
      if (s < e && s == r.start && e == r.end) {
        out.push_back({static_cast<uint32_t>(s), static_cast<uint32_t>(e), r.mark.payload});
      }
      continue;
    }
    auto mapped = map_range_to_display(r.start, r.end);
    // A pill is drawn whole or not at all. If a composition replaces 4 to 6, a pill at 2 to 6 maps
    // to the single range 2 to 4, which is shorter than the pill, and it is dropped.
    if (mapped.size() == 1 && mapped[0].second - mapped[0].first == r.end - r.start) {
      out.push_back({mapped[0].first, mapped[0].second, r.mark.payload});
    }
  }
  return out;
}

RichDisplaySpecs TextEdit::rich_display_specs(float font_weight, const model::RichStyle& style) const {
  RichDisplaySpecs specs;
  if (secure_) return specs;

  // Turns one mark into display specs. A strike goes to its own list and adds no span, while a
  // link adds both a link entry and a span.
  auto contribute = [&](const model::Mark& mark, uint32_t s, uint32_t e) {
    if (s >= e) return;
    text::span::Span span;
    span.start = s;
    span.end = e;
    switch (mark.kind) {
      // Bold is relative to the base weight but held within 600 to 900: 400 gives 650, 300 gives
      // 600 and 800 gives 900.
      case MarkKind::Strong: span.weight = std::min(900.0f, std::max(600.0f, font_weight + 250.0f)); break;
      case MarkKind::Em: span.italic = true; break;
      case MarkKind::Underline: span.underline = color::Color{0, 0, 0, 0}; break;
      case MarkKind::Strike: specs.strikes.push_back({s, e, std::nullopt}); return;
      case MarkKind::Code:
        span.color = style.code_color;
        span.highlight = style.code_background;
        span.highlight_pad = 2;
        span.mono = true;
        break;
      case MarkKind::Link: {
        span.color = style.link_color;
        span.underline = color::Color{style.link_color.r, style.link_color.g, style.link_color.b, 0.65f};
        text::span::Link link;
        link.url = mark.payload;
        link.start = s;
        link.end = e;
        link.kind = "link";
        specs.links.push_back(std::move(link));
        break;
      }
      case MarkKind::Pill: return;
    }
    specs.spans.push_back(span);
  };

  for (const MarkRange& r : marks) {
    for (auto [s, e] : map_range_to_display(r.start, r.end)) contribute(r.mark, s, e);
  }
  auto [lo, hi] = range();
  // Mapped mark ranges never cover the composition itself, so its bytes take their styling from
  // active_marks().
  if (preedit && !preedit->text.empty()) {
    auto p = static_cast<uint32_t>(preedit->text.size());
    for (const model::Mark& m : active_marks()) {
      if (m.kind != MarkKind::Pill) contribute(m, static_cast<uint32_t>(lo), static_cast<uint32_t>(lo) + p);
    }
  }

  DisplayText shown = display();
  std::string_view dt = shown.text.view();
  uint64_t lines = count_newlines(dt) + 1;
  if (blocks.empty()) {
    specs.blocks.assign(lines, Block{});
  } else if (!preedit) {
    specs.blocks = blocks;
    if (specs.blocks.size() < lines) specs.blocks.resize(lines, Block{});
  } else {
    specs.blocks = blocks;
    uint64_t m = line_of_byte(lo), v = line_of_byte(hi);
    if (m < v && v < specs.blocks.size()) {
      specs.blocks.erase(specs.blocks.begin() + static_cast<int64_t>(m + 1), specs.blocks.begin() + static_cast<int64_t>(v + 1));
    }
    Block copy = m < blocks.size() ? blocks[m] : Block{};
    while (specs.blocks.size() < lines) specs.blocks.push_back(copy);
  }

  uint64_t start = 0;
  for (uint64_t line = 0; line < lines; ++line) {
    size_t nl = dt.find('\n', start);
    uint64_t end = nl == std::string_view::npos ? dt.size() : nl;
    if (line < specs.blocks.size() && specs.blocks[line].kind == model::CodeBlock && end > start) {
      text::span::Span span;
      span.start = static_cast<uint32_t>(start);
      span.end = static_cast<uint32_t>(end);
      span.color = style.code_color;
      span.mono = true;
      specs.spans.push_back(span);
    }
    start = end + 1;
  }
  return specs;
}

void TextEdit::set_secure(bool on) {
  secure_ = on;
  if (on) {
    // A new history is installed instead of clearing the old one, because that object may be
    // shared with another document.
    history_ = std::make_shared<history::History>();
    // The open group keeps recording, undo and redo off, and its state lets the leaving branch
    // recognise it.
    active_group = {history::ActiveGroup::State::OpenWithoutBase, std::nullopt};
    marks.clear();
    blocks.clear();
    soft_breaks.clear();
    pending.reset();
    preedit.reset();
    return;
  }
  // Leaving secure entry gives the document its blocks back whatever its group state (a clone
  // of a secure document has none), and closes the group that secure entry opened, so changes
  // are recorded again instead of undo staying off until the document happens to be cloned.
  sync_invariants();
  if (active_group.state == history::ActiveGroup::State::OpenWithoutBase) {
    active_group = {};
    history_ = std::make_shared<history::History>();
  }
}

void TextEdit::conceal() {
  if (!secure_) return;
  revealed = false;
  std::string_view t = text();
  SecretBuffer hidden;
  // The bullets are built in their own buffer first, because `t` views the text about to be
  // replaced. A bullet counts as one character, so concealing again gives the same number.
  if (!t.empty()) hidden = line_mode == 2 ? bullets(12) : bullets(count_chars(t));
  replace_text(hidden.view());
}

}  // namespace vorn::edit
