// The document record: construction, whole-text replacement, selection, lines, words, text
// cleaning and the one splice through which every edit moves marks, blocks and soft breaks.
#include "base/src/utf8.h"
#include "vorn/src/text/edit/text_edit.h"

#include <algorithm>
#include <atomic>

#include "base/src/fatal.h"
#include "vorn/src/text/edit/html.h"

namespace vorn::edit {

using model::Block;
using model::Mark;
using model::MarkKind;
using model::MarkRange;

namespace {

// Only these ASCII blanks divide words, so a no-break space counts as part of a word.
bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
// One block more than there are line feeds, so even empty text has a line.
std::vector<Block> paragraph_blocks(std::string_view text) {
  return std::vector<Block>(count_newlines(text) + 1, Block{});
}

}  // namespace

// The blocks and the caret are derived from the stored text, not from the argument, because
// repairing broken bytes can change the length.
TextEdit::TextEdit(std::string_view text) : history_(std::make_shared<history::History>()) {
  assign_text(text);
  blocks = paragraph_blocks(text_.view());
  anchor = caret = text_.size();
}

// Document text is always well-formed UTF-8: broken bytes from outside become U+FFFD, so every
// position the model computes lands on a real character boundary.
uint64_t TextEdit::next_text_id() {
  // Counting starts at 1 because 0 is the default of the version fields and stands for no version
  // yet. Relaxed order is enough, as only uniqueness matters.
  static std::atomic<uint64_t> counter{1};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

const std::vector<uint64_t>& TextEdit::line_starts() const {
  // The index is kept per text version, so a changed text cannot match an old index. The test for
  // 0 stops two default ids from passing off an empty index as current.
  if (line_starts_id_ == text_id_ && text_id_ != 0) return line_starts_;
  std::string_view t = text_.view();
  // The first line starts at 0 even in empty text, and each line feed starts another: "ab\nc"
  // gives 0, 3.
  line_starts_.assign(1, 0);
  for (size_t nl = t.find('\n'); nl != std::string_view::npos; nl = t.find('\n', nl + 1)) line_starts_.push_back(nl + 1);
  line_starts_id_ = text_id_;
  return line_starts_;
}

void TextEdit::splice_text(uint64_t start, uint64_t end, std::string_view inserted) {
  // Must be read before text_id_ changes below, or the index would always look stale.
  const bool indexed = line_starts_id_ == text_id_ && text_id_ != 0;
  text_.replace(start, end - start, inserted);
  const uint64_t from = text_id_;
  text_id_ = next_text_id();
  last_splice_ = {from, text_id_, start, end - start, inserted.size()};
  if (!indexed) return;
  // Lines starting inside the replaced bytes go, later ones shift, the inserted ones join.
  const int64_t delta = static_cast<int64_t>(inserted.size()) - static_cast<int64_t>(end - start);
  // The starts above start and up to end belong to removed line feeds. In "a\nb\nc" the starts are
  // 0, 2, 4; removing bytes 1 to 2 drops the 2 and shifts the 4 to 3, which leaves 0, 3 for
  // "ab\nc".
  auto first = std::upper_bound(line_starts_.begin(), line_starts_.end(), start);
  auto last = std::upper_bound(first, line_starts_.end(), end);
  for (auto it = last; it != line_starts_.end(); ++it) *it = static_cast<uint64_t>(static_cast<int64_t>(*it) + delta);
  std::vector<uint64_t> added;
  for (size_t nl = inserted.find('\n'); nl != std::string_view::npos; nl = inserted.find('\n', nl + 1))
    added.push_back(start + nl + 1);
  // With as many lines added as removed, the entries are overwritten in place and nothing after
  // them has to move in the vector.
  if (added.size() == static_cast<size_t>(last - first)) {
    std::copy(added.begin(), added.end(), first);
  } else {
    auto at = line_starts_.erase(first, last);
    line_starts_.insert(at, added.begin(), added.end());
  }
  line_starts_id_ = text_id_;
}

// Takes a new version even when the text is the same, so the line index is rebuilt at its next
// use. Callers must bring blocks, marks and selection into line themselves.
void TextEdit::assign_text(std::string_view text) {
  text_id_ = next_text_id();
  if (utf8::valid(text)) {
    text_.assign(text);
    return;
  }
  // The repaired copy sits in an ordinary string and may hold secure text, so it is wiped once
  // stored.
  std::string repaired = utf8::repair(text);
  text_.assign(repaired);
  secure_zero(repaired.data(), repaired.size());
}

TextEdit TextEdit::from_parts(std::string_view text, std::vector<MarkRange> marks, std::vector<Block> blocks) {
  TextEdit edit(text);
  edit.marks = std::move(marks);
  edit.blocks = std::move(blocks);
  for (Block& b : edit.blocks) {
    if (b.is_list()) b.level = std::min<uint8_t>(b.level, 3);
  }
  edit.rich = true;
  edit.sync_invariants();
  return edit;
}

TextEdit TextEdit::from_html(std::string_view html_text) {
  TextEdit edit = html::parse_html(html_text);
  edit.rich = true;
  return edit;
}

// The text version and the normal-form note are copied because they describe the same text and
// marks. The line index starts blank and is rebuilt at first use; the last splice and mark shift
// start blank too.
TextEdit::TextEdit(const TextEdit& o)
    : preedit(o.preedit), marks(o.marks), blocks(o.blocks), soft_breaks(o.soft_breaks), pending(o.pending),
      anchor(o.anchor), caret(o.caret), allowed_marks(o.allowed_marks), allowed_blocks(o.allowed_blocks),
      focused(o.focused), revealed(o.revealed), rich(o.rich), edited(o.edited), line_mode(o.line_mode),
      text_(o.text_), text_id_(o.text_id_), normal_marks_(o.normal_marks_), secure_(o.secure_), history_(o.history_) {}

// Copies first and then moves, so a copy that throws leaves this document as it was. The move also
// replaces the open change group and the cached line index.
TextEdit& TextEdit::operator=(const TextEdit& o) {
  if (this != &o) {
    TextEdit copy(o);
    *this = std::move(copy);
  }
  return *this;
}

// Starts the document over: a new history object leaves the old one to any copies that share it,
// and positions tied to the old text are dropped.
void TextEdit::replace_text(std::string_view text) {
  assign_text(text);
  anchor = caret = text_.size();
  marks.clear();
  // A secure document holds no blocks; block_of_line then reports each line as a paragraph.
  blocks = secure_ ? std::vector<Block>{} : paragraph_blocks(text_.view());
  soft_breaks.clear();
  pending.reset();
  preedit.reset();
  edited = false;
  history_ = std::make_shared<history::History>();
  // An open change group must not keep a base from the old text, so it reopens on the new one. For
  // secure text it holds no snapshot.
  if (active_group.open()) {
    if (secure_) {
      active_group = {history::ActiveGroup::State::OpenWithoutBase, std::nullopt};
    } else {
      active_group = {history::ActiveGroup::State::OpenWithBase, snapshot_now()};
    }
  }
}

// ---- selection ---------------------------------------------------------------------------

uint64_t TextEdit::floor_boundary(uint64_t p) const {
  std::string_view t = text();
  p = std::min<uint64_t>(p, t.size());
  // Three steps are enough, since a UTF-8 character has at most four bytes. With a two-byte
  // character at 0, position 1 moves back to 0.
  for (int steps = 0; steps < 3 && p > 0 && p < t.size() && utf8::is_continuation(t[p]); ++steps) --p;
  return p;
}

// Both ends are put on character starts before the pill test. Pending marks are dropped because
// they belong to the former selection.
void TextEdit::set_selection(uint64_t a, uint64_t c) {
  anchor = floor_boundary(a);
  caret = floor_boundary(c);
  snap_to_pills();
  pending.reset();
}

void TextEdit::set_caret(uint64_t position) { set_selection(position, position); }

void TextEdit::snap_to_pills() {
  auto inside = [&](uint64_t p) -> const MarkRange* {
    for (const MarkRange& r : marks) {
      // Both comparisons are strict, so a caret may rest on either edge of a pill.
      if (r.mark.kind == MarkKind::Pill && r.start < p && p < r.end) return &r;
    }
    return nullptr;
  };
  if (known_free_of_pills()) return;
  bool any_pill = std::any_of(marks.begin(), marks.end(), [](const MarkRange& r) { return r.mark.kind == MarkKind::Pill; });
  if (!any_pill) return;
  if (anchor == caret) {
    if (const MarkRange* pill = inside(caret)) {
      uint64_t p = caret;
      // A bare caret goes to the nearer edge, and a tie goes to the end. In a pill over 4 to 10,
      // caret 6 moves to 4 and caret 7 to 10.
      anchor = caret = (p - pill->start < pill->end - p) ? pill->start : pill->end;
    }
    return;
  }
  bool anchor_smaller = anchor < caret;
  // Each end moves outwards, so a touched pill is selected whole, and the selection keeps its
  // direction.
  if (const MarkRange* pill = inside(anchor)) anchor = anchor_smaller ? pill->start : pill->end;
  if (const MarkRange* pill = inside(caret)) caret = anchor_smaller ? pill->end : pill->start;
}

// Floors both ends again because anchor and caret are public fields that can be set without
// set_selection.
std::pair<uint64_t, uint64_t> TextEdit::range() const {
  uint64_t a = floor_boundary(anchor), c = floor_boundary(caret);
  return {std::min(a, c), std::max(a, c)};
}

// The view points into the document's text, so it holds only until the next change.
std::string_view TextEdit::selected() const {
  auto [s, e] = range();
  return text().substr(s, e - s);
}

std::string TextEdit::selected_html() const {
  auto [s, e] = range();
  // Secure text gives no HTML, even while it is revealed.
  if (s == e || secure_) return {};
  // The method is const, so the invariants are restored on a copy before serialising.
  TextEdit copy(*this);
  copy.sync_invariants();
  return html::serialize_html(copy, s, e);
}

// ---- lines -------------------------------------------------------------------------------

uint64_t TextEdit::line_of_byte(uint64_t position) const {
  const auto& starts = line_starts();
  position = std::min<uint64_t>(position, text().size());
  return static_cast<uint64_t>(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin()) - 1;
}

std::pair<uint64_t, uint64_t> TextEdit::line_range(uint64_t index) const {
  const auto& starts = line_starts();
  const uint64_t size = text().size();
  if (index >= starts.size()) return {size, size};
  // The end leaves out the line feed. An index past the last line gives an empty range at the end
  // of the text.
  return {starts[index], index + 1 < starts.size() ? starts[index + 1] - 1 : size};
}

std::vector<Paragraph> TextEdit::paragraphs() const {
  std::vector<Paragraph> out;
  std::string_view t = text();
  uint64_t start = 0, line = 0;
  // The index only moves forward along with the lines, which relies on soft_breaks being in
  // ascending order.
  size_t soft_index = 0;
  while (true) {
    size_t nl = t.find('\n', start);
    uint64_t end = nl == std::string_view::npos ? t.size() : nl;
    while (soft_index < soft_breaks.size() && soft_breaks[soft_index] < line) ++soft_index;
    bool soft = soft_index < soft_breaks.size() && soft_breaks[soft_index] == line;
    out.push_back({line, start, end, block_of_line(line), soft});
    // The test comes after the push, so text ending in a line feed still yields its empty last
    // line.
    if (nl == std::string_view::npos) break;
    start = nl + 1;
    ++line;
  }
  return out;
}

Block TextEdit::block_of_line(uint64_t line) const { return line < blocks.size() ? blocks[line] : Block{}; }

bool TextEdit::line_is_code(uint64_t line) const { return block_of_line(line).kind == model::CodeBlock; }

// ---- words and chords --------------------------------------------------------------------

uint64_t TextEdit::next_word(uint64_t p) const {
  std::string_view t = text();
  // Concealed text counts as a single word, so word steps do not show where its blanks lie.
  if (concealed()) return t.size();
  p = std::min<uint64_t>(p, t.size());
  auto pill_at = [&](uint64_t q) -> const MarkRange* {
    for (const MarkRange& r : marks)
      if (r.mark.kind == MarkKind::Pill && r.start <= q && q < r.end) return &r;
    return nullptr;
  };
  auto pill_starts_at = [&](uint64_t q) {
    return std::any_of(marks.begin(), marks.end(),
                       [&](const MarkRange& r) { return r.mark.kind == MarkKind::Pill && r.start == q; });
  };
  while (true) {
    // Pills are tested before blanks, so a pill is crossed in one step even if its text holds
    // spaces.
    if (const MarkRange* pill = pill_at(p)) return pill->end;
    if (p == t.size()) return p;
    if (!is_space_byte(t[p])) break;
    ++p;
  }
  // Here p is on a character that is not blank, so one step is always due. In "foo  bar" a start
  // at 3 skips to 5 and ends at 8.
  do {
    p = next_char(t, p);
  } while (p < t.size() && !is_space_byte(t[p]) && !pill_starts_at(p));
  return p;
}

uint64_t TextEdit::prev_word(uint64_t p) const {
  std::string_view t = text();
  if (concealed()) return 0;
  p = std::min<uint64_t>(p, t.size());
  auto pill_before = [&](uint64_t q) -> const MarkRange* {
    // Unlike next_word, this counts a position at a pill's end as on the pill and leaves out its
    // start, so stepping back from just behind a pill crosses it.
    for (const MarkRange& r : marks)
      if (r.mark.kind == MarkKind::Pill && r.start < q && q <= r.end) return &r;
    return nullptr;
  };
  auto pill_ends_at = [&](uint64_t q) {
    return std::any_of(marks.begin(), marks.end(),
                       [&](const MarkRange& r) { return r.mark.kind == MarkKind::Pill && r.end == q; });
  };
  while (true) {
    if (const MarkRange* pill = pill_before(p)) return pill->start;
    if (p == 0) return 0;
    if (!is_space_byte(t[p - 1])) break;
    --p;
  }
  // Looks at the byte before p, so it stops at the start of a word. In "foo  bar" position 5 goes
  // back over the blanks to 3 and then to 0.
  do {
    p = prev_char(t, p);
  } while (p > 0 && !is_space_byte(t[p - 1]) && !pill_ends_at(p));
  return p;
}

bool TextEdit::mark_allowed(MarkKind kind) const {
  // No mask allows every kind. Otherwise the kind is a bit position: mask 5 allows Strong (bit 0)
  // and Underline (bit 2).
  return !allowed_marks || (*allowed_marks >> static_cast<unsigned>(kind)) & 1u;
}

std::optional<MarkKind> TextEdit::format_chord(const keys::KeyEvent& event) const {
  auto* c = std::get_if<keys::key::Command>(&event.key);
  if (c == nullptr || event.alt || event.ctrl || event.shift || !rich || secure_) return std::nullopt;
  std::optional<MarkKind> kind;
  if (c->ch == U'b') kind = MarkKind::Strong;
  if (c->ch == U'i') kind = MarkKind::Em;
  if (c->ch == U'u') kind = MarkKind::Underline;
  if (kind && !mark_allowed(*kind)) return std::nullopt;
  return kind;
}

// ---- editing -----------------------------------------------------------------------------

SecretBuffer TextEdit::sanitize(std::string_view text, bool secure, uint8_t line_mode) {
  SecretBuffer out;
  out.reserve(text.size());
  // Line mode 1 strips line breaks and controls whether secure or not, and so does mode 0 for
  // secure text. Mode 2 for secure text keeps tabs and line feeds; the remaining cases only fold
  // "\r\n" into "\n".
  bool strip_all = line_mode == 1 || (line_mode == 0 && secure);
  bool strip_keep_lines = line_mode == 2 && secure;
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b == '\r') {
      bool crlf = i + 1 < text.size() && text[i + 1] == '\n';
      if (strip_all) {
        // Skips just the carriage return; a line feed behind it is dropped as a control in the
        // next round.
        i += 1;
      } else if (strip_keep_lines) {
        out.append("\n");
        i += crlf ? 2 : 1;
      } else {
        // "a\r\nb\rc" becomes "a\nb\rc" here, "a\nb\nc" when lines are kept and "abc" when all is
        // stripped.
        out.append(crlf ? "\n" : "\r");
        i += crlf ? 2 : 1;
      }
      continue;
    }
    if (strip_all || strip_keep_lines) {
      bool keep_line_chars = strip_keep_lines && (b == '\t' || b == '\n');
      if ((b < 0x20 && !keep_line_chars) || b == 0x7f) { ++i; continue; }
      // U+0080 to U+009F are control characters too, and UTF-8 writes them as the byte c2 followed
      // by 80 to 9f.
      if (b == 0xc2 && i + 1 < text.size()) {
        auto n = static_cast<unsigned char>(text[i + 1]);
        if (n >= 0x80 && n <= 0x9f) { i += 2; continue; }
      }
      // These are U+2028 and U+2029, the line and paragraph separators, which would otherwise pass
      // as ordinary text.
      if (b == 0xe2 && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
        i += 3;
        continue;
      }
    }
    out.append(text.substr(i, 1));
    ++i;
  }
  return out;
}

void TextEdit::replace(uint64_t start, uint64_t end, std::string_view inserted, bool typing) {
  if (start > end || end > text().size()) fatal("edit: replaced range lies outside the text");
  if (secure_) {
    // Until the value has been edited, the first input under a fixed mask replaces all of it,
    // whatever range was passed. An empty insertion keeps its range.
    if (fixed_mask() && !inserted.empty() && !edited) {
      start = 0;
      end = text().size();
    }
    SecretBuffer joined;
    joined.reserve(text().size() - (end - start) + inserted.size());
    joined.append(text().substr(0, start));
    joined.append(inserted);
    joined.append(text().substr(end));
    replace_text(joined.view());
    // These follow replace_text because it puts the caret at the end and clears edited.
    anchor = caret = start + inserted.size();
    edited = true;
    return;
  }
  sync_invariants();
  // Widen over pills: text never lands inside a chip. Marks known to hold none need no look.
  const bool pills = !known_free_of_pills();
  // Inserting inside a pill moves to its end, not to the nearer edge as a bare caret does.
  for (size_t i = 0; pills && start == end && i < marks.size(); ++i) {
    const MarkRange& r = marks[i];
    if (r.mark.kind == MarkKind::Pill && r.start < start && start < r.end) {
      start = end = r.end;
      break;
    }
  }
  // A range that cuts into a pill grows to take it whole. With a pill over 4 to 10, the range 6 to
  // 12 becomes 4 to 12 and 2 to 7 becomes 2 to 10.
  if (start != end && pills) {
    for (const MarkRange& r : marks)
      if (r.mark.kind == MarkKind::Pill && r.start < start && start < r.end) { start = r.start; break; }
    for (const MarkRange& r : marks)
      if (r.mark.kind == MarkKind::Pill && r.start < end && end < r.end) { end = r.end; break; }
  }
  if (!typing) break_history_group();

  bool pill_overlaps = pills && std::any_of(marks.begin(), marks.end(), [&](const MarkRange& r) {
    return r.mark.kind == MarkKind::Pill && r.start < end && start < r.end;
  });
  // Putting the same text back adds no undo step and only moves the caret. Pending marks or a
  // touched pill rule this out, since the edit would then change formatting though the bytes are
  // equal.
  if (text().substr(start, end - start) == inserted && !pending && !pill_overlaps) {
    anchor = caret = start + inserted.size();
    preedit.reset();
    edited = true;
    return;
  }
  // A continued typing run already has its starting snapshot, so no new one is taken.
  const bool extends_run = typing && typing_run_open();
  std::optional<history::Snapshot> before;
  if (!extends_run) before = snapshot_if_recording();

  std::vector<Mark> new_marks;
  if (!inserted.empty()) {
    std::optional<PendingMarks> taken = std::move(pending);
    pending.reset();
    // Pending marks apply only while the selection is still the one they were set for; otherwise
    // the marks come from the text.
    if (taken && taken->anchor == anchor && taken->caret == caret) {
      new_marks = std::move(taken->marks);
    } else if (start != end) {
      if (!line_is_code(line_of_byte(start))) {
        // Replacing text takes on the marks that cover its first byte. On a code line it takes
        // none.
        for (const MarkRange& r : marks)
          if (r.start <= start && start < r.end) new_marks.push_back(r.mark);
      }
    } else {
      new_marks = inherited_marks_at(start);
    }
  } else {
    pending.reset();
  }
  apply_text_and_attr_replace(start, end, inserted, new_marks, model::kFollowLine, 0, false);
  if (extends_run) extend_typing_run();
  else record_change(std::move(before), typing);
}

// An edit that touches no mark, not even at its ends, on marks in normal form only moves the
// marks after it. The list stays in normal form: the marks before the edit and the moved ones
// keep their order, their bytes and their distance from one another, and each kind's last mark
// before the edit ends before it while its first mark after starts after the inserted text, so
// no two of a kind come to touch. Returns false, changing nothing, where that does not hold.
bool TextEdit::shift_marks_clear_of(uint64_t start, uint64_t end, int64_t delta) {
  // This also refuses marks not known to be in normal form, whose order the search below depends
  // on.
  if (!known_free_of_pills()) return false;
  const std::vector<MarkRange>& list = marks.ranges();
  // Normal marks are ordered by start: those after the edit are a tail.
  const auto tail = std::partition_point(list.begin(), list.end(), [&](const MarkRange& r) { return r.start <= end; });
  // Marks at 0 to 2 and 8 to 10 with three bytes inserted at 5 pass, and the second becomes 11 to
  // 13. A mark ending at 5 touches the edit and refuses.
  if (std::any_of(list.begin(), tail, [&](const MarkRange& r) { return r.end >= start; })) return false;
  // Read before edit() so that the shift record pairs the version before the change with the one
  // after it.
  const uint64_t from = marks.version();
  const auto first = static_cast<size_t>(tail - list.begin());
  std::vector<MarkRange>& moved = marks.edit();
  for (size_t i = first; i < moved.size(); ++i) {
    moved[i].start = static_cast<uint64_t>(static_cast<int64_t>(moved[i].start) + delta);
    moved[i].end = static_cast<uint64_t>(static_cast<int64_t>(moved[i].end) + delta);
  }
  last_mark_shift_ = {from, marks.version(), end, delta};
  return true;
}

void TextEdit::insert(std::string_view inserted) {
  auto [s, e] = range();
  replace(s, e, inserted, false);
}

// The splice records no history itself: replace and paste_rich take their snapshot before it and
// record the change after. Both ends must lie on character boundaries. Lines are measured on the
// old text, so blocks and soft breaks are worked out before splice_text runs.
void TextEdit::apply_text_and_attr_replace(uint64_t start, uint64_t end, std::string_view inserted,
                                           const std::vector<Mark>& new_marks, uint8_t kind, uint8_t level,
                                           bool soft) {
  std::string repaired;
  if (!utf8::valid(inserted)) {
    repaired = utf8::repair(inserted);
    inserted = repaired;
  }
  // inserted may view the repaired string, so it must last until the function ends. The destructor
  // then wipes it on each return path.
  struct Wipe {
    std::string& s;
    ~Wipe() { secure_zero(s.data(), s.size()); }
  } wipe{repaired};
  std::string_view t = text();
  if (start > end || end > t.size() || (start < t.size() && utf8::is_continuation(t[start])) ||
      (end < t.size() && utf8::is_continuation(t[end]))) {
    fatal("edit: replaced range lies outside the text or inside a character");
  }
  const uint64_t n = inserted.size();
  const int64_t delta = static_cast<int64_t>(n) - static_cast<int64_t>(end - start);
  const uint64_t lines_removed = count_newlines(t.substr(start, end - start));
  const uint64_t lines_added = count_newlines(inserted);

  // In a document of plain paragraphs it does not matter which block entry is added or dropped, so
  // the list just grows or shrinks at its end.
  bool all_paragraphs = std::all_of(blocks.begin(), blocks.end(), [](const Block& b) { return b.kind == model::Paragraph; });
  if (new_marks.empty() && marks.empty() && soft_breaks.empty() && !soft && (kind == 0 || kind == model::kFollowLine) &&
      all_paragraphs) {
    splice_text(start, end, inserted);
    if (lines_added >= lines_removed) {
      blocks.insert(blocks.end(), lines_added - lines_removed, Block{});
    } else {
      // The min keeps the subtraction from wrapping when there are fewer blocks than removed
      // lines.
      blocks.resize(blocks.size() - std::min<uint64_t>(blocks.size(), lines_removed - lines_added));
    }
    anchor = caret = start + n;
    preedit.reset();
    return;
  }

  // hs and he are the first and last touched lines in the old numbering; everything between merges
  // into hs.
  const uint64_t hs = line_of_byte(start);
  const uint64_t he = hs + lines_removed;
  // A binary search can miss in an unsorted list, and hs is pushed below after larger numbers, so
  // a miss is settled by a linear scan.
  auto is_soft = [&](uint64_t line) { return std::binary_search(soft_breaks.begin(), soft_breaks.end(), line) ||
                                             std::find(soft_breaks.begin(), soft_breaks.end(), line) != soft_breaks.end(); };

  Block surviving = block_of_line(hs);
  bool surviving_soft = is_soft(hs);
  if (hs < he) {
    auto [ls, le] = line_range(hs);
    auto [he_start, he_end] = line_range(he);
    (void)he_end;
    // If the first line is empty and the edit ends exactly where line he starts, he survives whole
    // and keeps its block. Deleting the empty line above a bullet leaves a bullet.
    if (ls == le && start == ls && end == he_start) {
      surviving = block_of_line(he);
      surviving_soft = hs != 0 && is_soft(he);
    }
  }
  // Lines that follow the surviving one continue a code block; after a list or quote they start as
  // paragraphs.
  uint8_t new_kind = kind == model::kFollowLine ? (surviving.kind == model::CodeBlock ? uint8_t{model::CodeBlock} : uint8_t{model::Paragraph}) : kind;

  const uint64_t lines_before = line_count();
  // The list must cover each old line before the erase, or its range could run past the end.
  if (blocks.size() < lines_before) blocks.resize(lines_before, Block{});
  // With hs = 2, he = 4 and one line added, entries 3 and 4 go and the new one goes in at 3.
  blocks.erase(blocks.begin() + static_cast<int64_t>(hs + 1), blocks.begin() + static_cast<int64_t>(he + 1));
  blocks[hs] = surviving;
  blocks.insert(blocks.begin() + static_cast<int64_t>(hs + 1), lines_added, Block{new_kind, level});

  std::vector<uint32_t> softs;
  for (uint32_t b : soft_breaks) {
    if (b < hs) {
      softs.push_back(b);
    } else if (b > he) {
      int64_t nb = static_cast<int64_t>(b) + static_cast<int64_t>(hs) - static_cast<int64_t>(he) + static_cast<int64_t>(lines_added);
      if (nb != 0) softs.push_back(static_cast<uint32_t>(nb));
    }
  }
  if (surviving_soft && hs != 0) softs.push_back(static_cast<uint32_t>(hs));
  if (soft) {
    for (uint64_t k = 1; k <= lines_added; ++k) softs.push_back(static_cast<uint32_t>(hs + k));
  }
  soft_breaks = std::move(softs);

  if (new_marks.empty() && shift_marks_clear_of(start, end, delta)) {
    splice_text(start, end, inserted);
    // Noted after the splice so that it carries the new text version. The false stands for no
    // pills, which the shift has already required.
    normal_marks_ = {marks.version(), text_id_, allowed_marks, false};
    anchor = caret = start + n;
    preedit.reset();
    sync_invariants();
    edited = true;
    return;
  }

  std::vector<MarkRange> moved;
  moved.reserve(marks.size() + new_marks.size());
  for (MarkRange& r : marks.edit()) {
    if (r.end <= start) {
      moved.push_back(std::move(r));
    } else if (r.start >= end) {
      r.start = static_cast<uint64_t>(static_cast<int64_t>(r.start) + delta);
      r.end = static_cast<uint64_t>(static_cast<int64_t>(r.end) + delta);
      moved.push_back(std::move(r));
    } else if (r.mark.kind != MarkKind::Pill) {
      // A mark cut by the edit leaves its outer parts, while an overlapped pill goes entirely. A
      // mark over 2 to 10, with 4 to 6 replaced by five bytes, becomes 2 to 4 and 9 to 13.
      if (r.start < start) moved.push_back({r.mark, r.start, start});
      if (end < r.end) moved.push_back({r.mark, start + n, static_cast<uint64_t>(static_cast<int64_t>(r.end) + delta)});
    }
  }
  if (n > 0) {
    bool lone_line_feed = inserted == "\n";
    // Only marks from before the insertion are searched below, not the ones this loop adds.
    size_t existing = moved.size();
    for (const Mark& m : new_marks) {
      if (m.kind == MarkKind::Pill) continue;
      if (lone_line_feed) {
        bool continues = false;
        for (size_t i = 0; i < existing; ++i) {
          // A lone line feed takes a mark only if the same mark also lies behind it, so a mark
          // that ends at the break does not grow over it.
          if (moved[i].mark == m && moved[i].start >= start + n) continues = true;
        }
        if (!continues) continue;
      }
      moved.push_back({m, start, start + n});
    }
  }
  marks = std::move(moved);

  splice_text(start, end, inserted);
  anchor = caret = start + n;
  preedit.reset();
  // Comes last, since it needs the new text, marks and blocks all in place.
  sync_invariants();
  edited = true;
}

}  // namespace vorn::edit
