// Keyboard and input-method editing: caret moves, selection, deletion, typing, line breaks in
// lists, quotations and code, list indentation and the Control shortcuts. The keys move as in
// Linux text fields: Control (or Alt) with an arrow, Backspace or Delete goes by word, Home and
// End go to the ends of the line, and Control with Home or End to the ends of the text.
#include <algorithm>

#include "vorn/src/text/edit/text_edit.h"

namespace vorn::edit {

using model::Block;

namespace {

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A character from U+0020 up outside U+007F–U+009F; tab, LF and CR too where lines are taken.
bool has_acceptable_char(std::string_view s, bool line_breaks) {
  for (size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    // Continuation bytes are passed over, so a character is judged by its first byte.
    if ((b & 0xc0) == 0x80) continue;
    if (b < 0x20) {
      if (line_breaks && (b == '\t' || b == '\n' || b == '\r')) return true;
      continue;
    }
    if (b == 0x7f) continue;
    // U+0080 to U+009F are encoded as C2 followed by 80 to 9F, so C2 85 is passed over while C2 A0
    // counts as acceptable.
    if (b == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9f) continue;
    return true;
  }
  return false;
}

template <class K>
bool is(const keys::KeyEvent& e) { return std::holds_alternative<K>(e.key); }

}  // namespace

// Handles typed text itself and hands the other keys to key_inner, after bringing the state in
// order and settling the caret of a fixed mask.
KeyOutcome TextEdit::key(const keys::KeyEvent& event, const CaretLayout* layout) {
  // Returns before anything is touched, so pressing Shift alone does not end the history group.
  if (is<keys::key::ModifierKey>(event)) return {};
  sync_invariants();
  const uint64_t len = text().size();
  if (fixed_mask()) {
    // Positions inside a fixed mask are not used: a selection grows to the whole text and a bare
    // caret goes to the end. The anchor is set first because it is compared with the old caret.
    anchor = anchor == caret ? len : 0;
    caret = len;
    using namespace keys::key;
    if (is<Left>(event) || is<Right>(event) || is<Up>(event) || is<Down>(event) || is<Home>(event) || is<End>(event)) {
      anchor = event.shift ? 0 : len;
      caret = len;
      return {};
    }
  }
  if (auto* typed = std::get_if<keys::key::Text>(&event.key)) {
    // A chord types nothing: Control is the primary modifier here, so its line-editing letters
    // are the shortcuts (select all, new), and Super keeps to the desktop.
    if (event.cmd || event.ctrl || event.logo) return {};
    std::string_view raw = typed->text.view();
    bool line_break = has_line_break(raw);
    // A typed line break ends the group before the replacement; other typed text leaves it open.
    if (line_break) break_history_group();
    if (!has_acceptable_char(raw, takes_line_breaks())) return {};
    SecretBuffer clean = sanitize(raw, secure_, line_mode);
    // If cleaning leaves nothing, no replacement is made, so a selection is not deleted by a key
    // that types nothing.
    if (!clean.empty()) {
      auto [s, e] = range();
      replace(s, e, clean.view(), !has_line_break(clean.view()));
    }
    return {};
  }
  break_history_group();
  return key_inner(event, layout);
}

KeyOutcome TextEdit::key_inner(const keys::KeyEvent& event, const CaretLayout* layout) {
  using namespace keys::key;
  KeyOutcome out;
  const uint64_t len = text().size();
  auto [s, e] = range();
  const bool plain_key = !event.shift && !event.cmd && !event.alt && !event.ctrl;
  const bool by_word = event.cmd || event.alt;

  if (is<Enter>(event)) {
    // While a composition is open, Enter neither submits nor breaks the line.
    if (preedit) return out;
    if (line_mode == 1 || (secure_ && line_mode == 0) || (secure_ && (event.cmd || event.ctrl))) {
      out.submit = true;
    } else if (secure_) {
      // insert_newline returns at once for a secure field, so its line break goes in through
      // replace.
      replace(s, e, "\n", false);
    } else {
      enter_key(out, event.shift, event.alt);
    }
  } else if (is<Backspace>(event)) {
    // The mask case comes first, so one press removes the hidden value whatever is selected. Next
    // comes a selection, and only a bare caret reaches backspace_key.
    if (fixed_mask() && len > 0 && !edited) clear_hidden_value();
    else if (s < e) insert("");
    else backspace_key(by_word);
  } else if (is<Delete>(event)) {
    if (fixed_mask() && len > 0 && !edited) clear_hidden_value();
    else if (s < e) insert("");
    else if (s >= len) {}
    else if (by_word) delete_range(s, next_word(s));
    else delete_range(s, next_char(text(), s));
  } else if (is<Left>(event)) {
    move_h(by_word ? prev_word(caret) : prev_char(text(), caret), event.shift);
  } else if (is<Right>(event)) {
    // At the very end of a closing quotation or code block there is no text to move to, so a plain
    // Right, like a plain Down, adds a paragraph below.
    if (plain_key && at_end_of_trailing_block()) {
      leave_trailing_block();
    } else {
      move_h(by_word ? next_word(caret) : next_char(text(), caret), event.shift);
    }
  } else if (is<Down>(event) && plain_key && at_end_of_trailing_block()) {
    leave_trailing_block();
  } else if (is<Up>(event) || is<Down>(event)) {
    vertical_key(is<Down>(event), event.shift, event.cmd, layout);
  } else if (is<Home>(event)) {
    set(event.cmd ? 0 : line_edge(layout, false), event.shift);
  } else if (is<End>(event)) {
    set(event.cmd ? len : line_edge(layout, true), event.shift);
  } else if (is<Escape>(event)) {
    // Escape during a composition does not take the focus away.
    out.blur = !preedit;
  } else if (is<Tab>(event)) {
    if (event.cmd || event.alt || event.ctrl || secure_ || line_mode == 1) return out;
    // The first selected line decides: in code Tab replaces the selection with a tab character,
    // elsewhere it changes the list level.
    if (line_is_code(selected_line_range().first)) {
      if (event.shift) outdent_list();
      else replace(s, e, "\t", true);
    } else if (event.shift) {
      outdent_list();
    } else {
      indent_list();
    }
  } else if (is<Command>(event)) {
    auto letter = event.edit_command();
    if (!letter) return out;
    switch (*letter) {
      case U'a':
        anchor = 0;
        caret = len;
        pending.reset();
        break;
      case U'b':
      case U'i':
      case U'u':
        if (auto kind = format_chord(event)) toggle_mark(model::Mark{*kind, {}});
        break;
      case U'c':
      case U'x':
        // Nothing selected gives no copy at all, so the clipboard keeps what it holds.
        if (secure_ || s == e) break;
        // The copies are taken before the cut below, which removes the selection they are read
        // from.
        out.copy = SecretBuffer(selected());
        if (rich) out.copy_html = SecretBuffer(selected_html());
        if (*letter == U'x') insert("");
        break;
      case U'z':
        if (event.shift) redo();
        else undo();
        break;
      default: break;
    }
  }
  return out;
}

// Shift and Alt are dealt with first, so with them Enter neither submits nor leaves the block.
// Plain Enter after a bullet "abc" adds an empty bullet, a second turns that into a paragraph, and
// a third submits.
void TextEdit::enter_key(KeyOutcome& out, bool shift, bool alt) {
  auto [s, e] = range();
  uint64_t line = line_of_byte(s);
  Block block = block_of_line(line);
  if (shift) {
    insert_newline(block.kind, block.level, rich);
    return;
  }
  if (alt) {
    insert_newline(block.kind, block.level, false);
    return;
  }
  auto [ls, le] = line_range(line);
  bool empty_line_caret = s == e && ls == le;
  switch (block.kind) {
    case model::Paragraph: out.submit = true; break;
    case model::Bullet:
    case model::Numbered:
    case model::Quote:
      if (empty_line_caret) set_block(model::Paragraph, 0);
      else insert_newline(block.kind, block.level, false);
      break;
    case model::CodeBlock: {
      uint64_t lines = line_count();
      // An empty line in the middle of code stays code; just the last line of the block can turn
      // into a paragraph.
      bool last_of_code = line + 1 >= lines || !line_is_code(line + 1);
      if (empty_line_caret && last_of_code) set_block(model::Paragraph, 0);
      else insert_newline(model::CodeBlock, block.level, false);
      break;
    }
    default: out.submit = true; break;
  }
}

void TextEdit::delete_range(uint64_t start, uint64_t end) {
  // An empty range stops here, so a deletion with nothing to delete makes no replacement.
  if (start < end) replace(start, end, "", false);
}

// Expects a bare caret, since key_inner has already handled a selection.
void TextEdit::backspace_key(bool by_word) {
  auto [s, e] = range();
  (void)e;
  uint64_t line = line_of_byte(s);
  auto [ls, le] = line_range(line);
  Block block = block_of_line(line);
  // A line begun by a soft break continues the one above, so Backspace at its start goes straight
  // to deleting the character before it and leaves the block kind alone.
  bool soft = std::find(soft_breaks.begin(), soft_breaks.end(), line) != soft_breaks.end();
  if (!by_word && s == ls && !soft && block.kind != model::Paragraph) {
    if (block.is_list()) {
      // Lists step out one level at a time: an item at level 2 takes three presses to become a
      // paragraph.
      if (block.level == 0) set_block(model::Paragraph, 0);
      else set_block(block.kind, block.level - 1);
      return;
    }
    // For quotations and code, the first line of the text or an empty line becomes a paragraph;
    // elsewhere the newline is deleted and the line joins the previous one.
    if (s == 0 || ls == le) set_block(model::Paragraph, 0);
    else delete_range(prev_char(text(), s), s);
    return;
  }
  if (s == 0) return;
  delete_range(by_word ? prev_word(s) : prev_char(text(), s), s);
}

// A fixed mask not yet edited stands for the whole hidden value: deleting removes all of it.
void TextEdit::clear_hidden_value() {
  anchor = 0;
  caret = text().size();
  insert("");
}

// Without a usable layout, or with cmd, the target is the start or end of the text. The layout
// counts in display positions, so the caret is converted on the way in and the answer on the way
// back.
void TextEdit::vertical_key(bool down, bool shift, bool cmd, const CaretLayout* layout) {
  const uint64_t len = text().size();
  uint64_t target = down ? len : 0;
  if (!cmd && !concealed() && layout != nullptr) {
    std::optional<uint64_t> moved = layout->move_line(display_index(caret), down);
    if (moved) {
      uint64_t m = model_index(*moved);
      // An unchanged position means there is no further line, so the caret goes to that end of the
      // text.
      target = m == caret ? (down ? len : 0) : std::min(m, len);
    } else {
      target = len;
    }
  }
  if (shift) {
    // The anchor is left alone, which is what extends the selection.
    caret = floor_boundary(target);
    snap_to_pills();
    pending.reset();
  } else {
    set_caret(target);
  }
}

void TextEdit::set(uint64_t index, bool extend) {
  index = floor_boundary(index);
  for (const model::MarkRange& r : marks) {
    if (r.mark.kind == model::MarkKind::Pill && r.start < index && index < r.end) {
      // Jumps over the pill in the direction of travel. With a pill over 4 to 9, going from 4 to 5
      // lands on 9 and going from 9 to 8 lands on 4. This needs the old caret, so it is assigned
      // after the loop.
      index = caret < index ? r.end : r.start;
      break;
    }
  }
  caret = index;
  if (!extend) anchor = index;
  snap_to_pills();
  pending.reset();
}

void TextEdit::move_h(uint64_t index, bool extend) {
  auto [s, e] = range();
  if (extend || s == e) {
    set(index, extend);
    return;
  }
  // A move without Shift collapses the selection to an edge: with 3 to 7 selected and the caret at
  // 7, Left gives 3 and Right gives 7.
  anchor = caret = index < caret ? s : e;
  pending.reset();
}

uint64_t TextEdit::line_edge(const CaretLayout* layout, bool end) const {
  std::string_view t = text();
  // Concealed text is treated as one line, so its newlines do not show in how the caret moves.
  if (concealed()) return end ? t.size() : 0;
  uint64_t at = std::min<uint64_t>(caret, t.size());
  if (layout != nullptr) return floor_boundary(model_index(layout->line_edge(at, end)));
  // Without a layout, newlines mark the edges: in "ab\ncd" with the caret at 4, the line runs from
  // 3 to 5.
  if (end) {
    size_t nl = t.find('\n', at);
    return nl == std::string_view::npos ? t.size() : nl;
  }
  size_t nl = t.substr(0, at).rfind('\n');
  return nl == std::string_view::npos ? 0 : nl + 1;
}

void TextEdit::insert_newline(uint8_t kind, uint8_t level, bool soft) {
  if (secure_ || line_mode == 1) return;
  sync_invariants();
  break_history_group();
  // Taken before the text changes, because record_change below needs the earlier state.
  auto before = snapshot_if_recording();
  auto [s, e] = range();
  std::optional<PendingMarks> taken = std::move(pending);
  // A moved-from optional still counts as holding a value, so it has to be reset explicitly.
  pending.reset();
  // Pending marks apply only if neither end of the selection has moved since they were set;
  // otherwise the marks at the start of the selection carry over.
  std::vector<model::Mark> carried =
      taken && taken->anchor == anchor && taken->caret == caret ? std::move(taken->marks) : inherited_marks_at(s);
  apply_text_and_attr_replace(s, e, "\n", carried, kind, level, soft);
  record_change(std::move(before), false);
}

bool TextEdit::at_end_of_trailing_block() const {
  if (secure_ || line_mode == 1 || preedit) return false;
  uint64_t len = text().size();
  if (anchor != len || caret != len || blocks.empty()) return false;
  return blocks.back().kind == model::Quote || blocks.back().kind == model::CodeBlock;
}

void TextEdit::leave_trailing_block() {
  sync_invariants();
  break_history_group();
  auto before = snapshot_if_recording();
  pending.reset();
  uint64_t len = text().size();
  // The new line gets no marks and is a paragraph, so typing there does not continue the quotation
  // or code.
  apply_text_and_attr_replace(len, len, "\n", {}, model::Paragraph, 0, false);
  record_change(std::move(before), false);
}

KeyOutcome TextEdit::ime(const ime::Ime& event) {
  // A secure field takes neither composition nor committed text from an input method.
  if (secure_) {
    preedit.reset();
    return {};
  }
  sync_invariants();
  break_history_group();
  if (auto* p = std::get_if<ime::Preedit>(&event)) {
    // Composition text is kept apart in preedit and the document stays unchanged until a Commit
    // arrives; an empty one ends the composition.
    if (p->text.empty()) preedit.reset();
    else preedit = Preedit{p->text, p->cursor};
  } else if (auto* c = std::get_if<ime::Commit>(&event)) {
    preedit.reset();
    SecretBuffer clean = sanitize(c->text.view(), secure_, line_mode);
    auto [s, e] = range();
    replace(s, e, clean.view(), false);
  }
  return {};
}

}  // namespace vorn::edit
