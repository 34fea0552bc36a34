// Paste: plain text through the document's cleaning, rich HTML merged into the document as one
// undoable change, with a plain fallback wherever rich content makes no sense.
#include <algorithm>

#include "vorn/src/text/edit/html.h"
#include "vorn/src/text/edit/text_edit.h"

namespace vorn::edit {

using model::MarkKind;
using model::MarkRange;

KeyOutcome TextEdit::paste(std::string_view pasted) {
  // Under a fixed mask a bare caret goes to the end and a selection grows to the whole value, so
  // the paste appends or replaces everything.
  if (fixed_mask()) {
    uint64_t len = text().size();
    anchor = anchor == caret ? len : 0;
    caret = len;
  }
  SecretBuffer clean = sanitize(pasted, secure_, line_mode);
  auto [s, e] = range();
  replace(s, e, clean.view(), false);
  return {};
}

KeyOutcome TextEdit::paste_html(std::string_view html_text, std::string_view plain) {
  return paste_rich(html_text, plain, false);
}

KeyOutcome TextEdit::paste_html_with_pills(std::string_view html_text, std::string_view plain) {
  return paste_rich(html_text, plain, true);
}

KeyOutcome TextEdit::paste_rich(std::string_view html_text, std::string_view plain, bool pills) {
  if (secure_ || utf8::trim_white_space(html_text).empty()) return paste(plain);

  TextEdit parsed = html::parse_html(html_text);
  // Only the pill marks go; the text bytes they covered stay in the parsed document.
  if (!pills) std::erase_if(parsed.marks.edit(), [](const MarkRange& r) { return r.mark.kind == MarkKind::Pill; });
  // The parsed copy takes on this document's limits before its invariants are restored, so the
  // test for formatting below sees the result.
  parsed.allowed_marks = allowed_marks;
  parsed.allowed_blocks = allowed_blocks;
  parsed.sync_invariants();

  std::string_view fallback = plain.empty() ? parsed.text() : plain;
  bool formatted = !parsed.marks.empty() ||
                   std::any_of(parsed.blocks.begin(), parsed.blocks.end(), [](const model::Block& b) { return b.kind != model::Paragraph; });
  // Without a plain version, unformatted HTML goes on to the merge instead of returning here.
  if (!plain.empty() && (!formatted || parsed.text().empty())) return paste(fallback);
  if (!rich) return paste(fallback);
  if (takes_line_breaks()) {
    sync_invariants();
    if (line_is_code(line_of_byte(range().first))) return paste(fallback);
  }

  break_history_group();
  // Taken before the first change, so the deletion, the insertion and the block and mark updates
  // undo together.
  auto before = snapshot_if_recording();
  auto [s, e] = range();
  std::string_view inserted = parsed.text();

  if (takes_line_breaks()) {
    // The selection goes first, so that the line facts read next describe the line the paste
    // really lands on.
    if (s < e) apply_text_and_attr_replace(s, e, "", {}, model::kFollowLine, 0, false);
    uint64_t line = line_of_byte(s);
    auto [ls, le] = line_range(line);
    bool line_empty = ls == le;
    bool line_paragraph = block_of_line(line).kind == model::Paragraph;
    apply_text_and_attr_replace(s, s, inserted, {}, model::kFollowLine, 0, false);

    const auto& pasted_blocks = parsed.blocks;
    if (pasted_blocks.size() == 1) {
      // A single pasted line lends its block only to an empty paragraph; text already on the line
      // keeps its own block.
      if (line_empty && line_paragraph && pasted_blocks[0].kind != model::Paragraph) blocks[line] = pasted_blocks[0];
    } else if (pasted_blocks.size() > 1) {
      if (line_paragraph && (line_empty || s == ls)) blocks[line] = pasted_blocks[0];
      // Later pasted lines overwrite the blocks the splice gave them. Two bullets pasted in the
      // middle of a paragraph leave it a paragraph and make the next line a bullet.
      for (size_t i = 1; i < pasted_blocks.size() && line + i < blocks.size(); ++i) blocks[line + i] = pasted_blocks[i];
    }
    for (uint32_t b : parsed.soft_breaks) {
      if (line + b != 0) soft_breaks.push_back(static_cast<uint32_t>(line + b));
    }
    for (const MarkRange& r : parsed.marks) marks.push_back({r.mark, r.start + s, r.end + s});
    pending.reset();
    sync_invariants();
  } else {
    // One line: line feeds become single spaces, other controls and separators are dropped.
    std::string flat;
    // Maps each byte of the pasted text to its offset in flat, with one more entry for the end.
    // "a\n\nb" flattens to "a b" with the map 0, 1, 2, 2, 3.
    std::vector<uint64_t> map(inserted.size() + 1, 0);
    for (size_t i = 0; i < inserted.size();) {
      utf8::Char ch = utf8::decode(inserted, i);
      std::fill(map.begin() + static_cast<int64_t>(i), map.begin() + static_cast<int64_t>(i + ch.length), flat.size());
      if (ch.code == '\n') {
        if (!flat.empty() && flat.back() != ' ') flat += ' ';
      } else if (!html::is_control(ch.code) && ch.code != 0x2028 && ch.code != 0x2029) {
        flat.append(inserted.substr(i, ch.length));
      }
      i += ch.length;
    }
    map[inserted.size()] = flat.size();
    apply_text_and_attr_replace(s, e, flat, {}, model::kFollowLine, 0, false);
    for (const MarkRange& r : parsed.marks) {
      uint64_t start = s + map[std::min<uint64_t>(r.start, inserted.size())];
      uint64_t end = s + map[std::min<uint64_t>(r.end, inserted.size())];
      // A mark that covered only dropped characters maps to an empty range and is left out.
      if (start < end) marks.push_back({r.mark, start, end});
    }
    secure_zero(flat.data(), flat.size());
    pending.reset();
    normalize_marks();
  }
  record_change(std::move(before), false);
  return {};
}

}  // namespace vorn::edit
