// Marks and blocks: applying, toggling and removing marks, block kinds and list levels, the
// queries the keyboard and display ask, and the two routines that restore a document's form.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <tuple>

#include "base/src/utf8.h"
#include "vorn/src/text/edit/text_edit.h"

namespace vorn::edit {

using model::Block;
using model::Mark;
using model::MarkKind;
using model::MarkRange;

namespace {

bool is_list_kind(uint8_t kind) { return kind == model::Bullet || kind == model::Numbered; }

// What the kinds of a document's lines hold, found in one pass of eight lines at a time: the
// editor asks at every key, over every line of what may be a large document.
struct LineKinds {
  bool code = false;     // a code line
  bool unknown = false;  // a kind this model does not know
};

// Compares whole vectors of blocks first, then finishes the remainder one by one. Both answers are
// gathered over the entire list, with no early exit.
LineKinds scan_line_kinds(const std::vector<Block>& blocks) {
  // The raw copies below rely on two bytes per block and no padding: a 16-byte step then holds
  // exactly eight blocks.
  static_assert(sizeof(Block) == 2 && std::has_unique_object_representations_v<Block>);
  using Bytes = uint8_t __attribute__((vector_size(16)));
  constexpr size_t kPerStep = sizeof(Bytes) / sizeof(Block);
  // Patterns built from blocks in memory, so they hold whatever the layout.
  auto repeated = [](Block b) {
    Block lines[kPerStep];
    std::fill(std::begin(lines), std::end(lines), b);
    Bytes v;
    std::memcpy(&v, lines, sizeof v);
    return v;
  };
  const Bytes kinds = repeated({0xFF, 0});  // the kind byte of each line
  const Bytes code = repeated({model::CodeBlock, 0});
  const Bytes highest_known = repeated({model::CodeBlock, 0});
  Bytes code_hits = {}, unknown_hits = {};
  const auto* bytes = reinterpret_cast<const unsigned char*>(blocks.data());
  const size_t steps = blocks.size() / kPerStep;
  for (size_t i = 0; i < steps; ++i) {
    Bytes w;
    std::memcpy(&w, bytes + i * sizeof w, sizeof w);
    // Clears the level bytes, so that a code line with a nonzero level still matches the pattern.
    const Bytes k = w & kinds;
    // The cleared level bytes equal the pattern's zeros, so without this mask any step would count
    // as a hit. The greater-than test needs no mask, since zero is not above zero.
    code_hits |= reinterpret_cast<Bytes>(k == code) & kinds;
    unknown_hits |= reinterpret_cast<Bytes>(k > highest_known);
  }
  auto any = [](Bytes v) {
    uint64_t halves[2];
    std::memcpy(halves, &v, sizeof halves);
    return (halves[0] | halves[1]) != 0;
  };
  LineKinds out{any(code_hits), any(unknown_hits)};
  // Takes the blocks that do not fill a vector: of 19 blocks, two steps cover 16 and this loop
  // reads the last three.
  for (size_t i = steps * kPerStep; i < blocks.size(); ++i) {
    out.code = out.code || blocks[i].kind == model::CodeBlock;
    out.unknown = out.unknown || blocks[i].kind > model::CodeBlock;
  }
  return out;
}

bool any_code_line(const std::vector<Block>& blocks) { return scan_line_kinds(blocks).code; }

bool by_range(const MarkRange& a, const MarkRange& b) {
  return a.start != b.start ? a.start < b.start : a.end < b.end;
}

}  // namespace

// Pending marks belong to one exact anchor and caret; moving either end makes them stale.
bool TextEdit::pending_here() const { return pending && pending->anchor == anchor && pending->caret == caret; }

std::pair<uint64_t, uint64_t> TextEdit::selected_line_range() const {
  auto [s, e] = range();
  uint64_t first = line_of_byte(s);
  uint64_t last = (s < e && text()[e - 1] == '\n') ? line_of_byte(e - 1) : line_of_byte(e);
  return {first, std::max(first, last)};
}

Block TextEdit::active_block() const { return block_of_line(selected_line_range().first); }

bool TextEdit::selection_in_list() const {
  auto [first, last] = selected_line_range();
  // The size check matters because blocks may be shorter than the line count until sync_invariants
  // resizes it.
  for (uint64_t l = first; l <= last && l < blocks.size(); ++l) {
    if (blocks[l].is_list()) return true;
  }
  return false;
}

// The marks that text typed at p would take on. At most one mark of each kind is returned, the
// first in list order, and a line's first position inherits none.
std::vector<Mark> TextEdit::inherited_marks_at(uint64_t p) const {
  if (marks.empty()) return {};
  uint64_t line = line_of_byte(p);
  if (line_is_code(line)) return {};
  if (line_range(line).first == std::min<uint64_t>(p, text().size())) return {};
  std::vector<Mark> out;
  for (const MarkRange& r : marks) {
    // The start is exclusive and the end inclusive: for a range 2 to 5, positions 3, 4 and 5
    // inherit the mark but 2 does not. Typing at the end of a mark therefore continues it. Pills
    // are never continued.
    if (r.mark.kind == MarkKind::Pill || !(r.start < p && p <= r.end)) continue;
    bool seen = std::any_of(out.begin(), out.end(), [&](const Mark& m) { return m.kind == r.mark.kind; });
    if (!seen) out.push_back(r.mark);
  }
  return out;
}

// With a bare caret, pending marks take precedence over inherited ones, and a code line has none.
// With a selection, a mark counts only if a single range covers all of it, so two ranges that
// cover it between them do not.
std::vector<Mark> TextEdit::active_marks() const {
  auto [s, e] = range();
  if (s == e) {
    if (line_is_code(line_of_byte(s))) return {};
    if (pending_here()) return pending->marks;
    return inherited_marks_at(s);
  }
  std::vector<Mark> out;
  for (const MarkRange& r : marks) {
    if (r.start <= s && r.end >= e && std::find(out.begin(), out.end(), r.mark) == out.end()) out.push_back(r.mark);
  }
  return out;
}

// With a selection this changes the document and records it; with a bare caret it only replaces
// the pending marks, leaving the list and the history untouched.
void TextEdit::set_mark(Mark mark) {
  if (secure_ || !mark_allowed(mark.kind)) return;
  sync_invariants();
  const auto bounds = range();  // named, not bound: lambdas below capture the ends
  const uint64_t s = bounds.first, e = bounds.second;
  if (s < e) {
    break_history_group();
    // Taken after sync_invariants and before the first edit, so the recorded state is the tidied
    // document as it was without this mark.
    auto before = snapshot_if_recording();
    if (mark.kind == MarkKind::Pill) {
      // Overlapped pills have to go first: of two overlapping pills, normalising keeps the one
      // that sorts first, which could drop the new one.
      std::erase_if(marks.edit(), [&](const MarkRange& r) { return r.mark.kind == MarkKind::Pill && r.start < e && s < r.end; });
    }
    // Appending at the end is significant for links, because the rebuild lets later entries win
    // where links overlap.
    marks.push_back({std::move(mark), s, e});
    pending.reset();
    normalize_marks();
    record_change(std::move(before), false);
    return;
  }
  if (mark.kind == MarkKind::Pill || line_is_code(line_of_byte(s))) return;
  std::vector<Mark> set = active_marks();
  auto same = std::find_if(set.begin(), set.end(), [&](const Mark& m) { return m.kind == mark.kind; });
  if (same != set.end()) *same = std::move(mark);
  else set.push_back(std::move(mark));
  pending = PendingMarks{anchor, caret, std::move(set)};
}

// Matches by kind and ignores the payload, so removing a link removes whichever links the
// selection touches.
void TextEdit::remove_mark(Mark mark) {
  if (secure_) return;
  sync_invariants();
  auto [s, e] = range();
  if (s < e) {
    break_history_group();
    auto before = snapshot_if_recording();
    std::vector<MarkRange> kept;
    for (MarkRange& r : marks.edit()) {
      if (r.mark.kind != mark.kind || !(r.start < e && s < r.end)) {
        kept.push_back(std::move(r));
        continue;
      }
      // A pill cannot be split, so touching any part of it removes it whole.
      if (r.mark.kind == MarkKind::Pill) continue;
      // Other marks keep what lies outside the selection: removing 3 to 5 from a range 0 to 10
      // leaves 0 to 3 and 5 to 10.
      if (r.start < s) kept.push_back({r.mark, r.start, s});
      if (e < r.end) kept.push_back({r.mark, e, r.end});
    }
    marks = std::move(kept);
    pending.reset();
    normalize_marks();
    record_change(std::move(before), false);
    return;
  }
  std::vector<Mark> set = active_marks();
  std::erase_if(set, [&](const Mark& m) { return m.kind == mark.kind; });
  pending = PendingMarks{anchor, caret, std::move(set)};
}

void TextEdit::toggle_mark(Mark mark) {
  if (secure_ || !mark_allowed(mark.kind)) return;
  sync_invariants();
  const auto bounds = range();  // named, not bound: lambdas below capture the ends
  const uint64_t s = bounds.first, e = bounds.second;
  if (s < e) {
    // A link with an empty payload matches any link, so toggling it removes the one that is there.
    // A link with another payload is not covered and goes to set_mark, which replaces the old
    // target. Pills match on payload.
    bool covered = std::any_of(marks.begin(), marks.end(), [&](const MarkRange& r) {
      if (r.mark.kind != mark.kind || r.start > s || r.end < e) return false;
      if (mark.kind == MarkKind::Link) return mark.payload.empty() || r.mark.payload == mark.payload;
      if (mark.kind == MarkKind::Pill) return r.mark.payload == mark.payload;
      return true;
    });
    if (covered) remove_mark(std::move(mark));
    else set_mark(std::move(mark));
    return;
  }
  if (mark.kind == MarkKind::Pill || line_is_code(line_of_byte(s))) return;
  std::vector<Mark> set = active_marks();
  auto same = std::find_if(set.begin(), set.end(), [&](const Mark& m) { return m.kind == mark.kind; });
  if (same == set.end()) {
    // At a caret the result is only pending: an absent kind is added, a link with a different
    // non-empty payload replaces the old one, and anything else is switched off.
    set.push_back(std::move(mark));
  } else if (mark.kind == MarkKind::Link && same->payload != mark.payload && !mark.payload.empty()) {
    *same = std::move(mark);
  } else {
    set.erase(same);
  }
  pending = PendingMarks{anchor, caret, std::move(set)};
}

void TextEdit::set_block(uint8_t kind, uint8_t level) {
  if (secure_ || line_mode == 1) return;
  if (kind > model::CodeBlock) return;  // not a block kind
  // The kind check above must come first, as it bounds the shift.
  if (allowed_blocks && !((*allowed_blocks >> kind) & 1u)) return;
  sync_invariants();
  break_history_group();
  auto before = snapshot_if_recording();
  // Only list levels are capped at 3; other kinds store the level as given.
  uint8_t stored = is_list_kind(kind) ? std::min<uint8_t>(level, 3) : level;
  auto [first, last] = selected_line_range();
  for (uint64_t l = first; l <= last && l < blocks.size(); ++l) blocks[l] = Block{kind, stored};
  if (kind == model::CodeBlock) pending.reset();
  // The marks themselves have not changed, but marks on lines that just became code must be cut.
  // The cached normal form does not hide this, because marks_known_normal rescans the blocks on
  // each call.
  normalize_marks();
  record_change(std::move(before), false);
}

// Returns false, with nothing recorded, when no selected line is a list line. Once there is one it
// records a change and returns true, even if each level was already at its limit.
static bool step_list_levels(TextEdit& edit, int step) {
  if (edit.secure() || edit.line_mode == 1) return false;
  edit.sync_invariants();
  if (!edit.selection_in_list()) return false;
  edit.break_history_group();
  std::optional<history::Snapshot> before;
  if (!edit.active_group.open()) before = edit.snapshot_now();
  auto [first, last] = edit.selected_line_range();
  for (uint64_t l = first; l <= last && l < edit.blocks.size(); ++l) {
    Block& b = edit.blocks[l];
    if (!b.is_list()) continue;
    // Works in int so that stepping down from 0 gives -1 and clamps to 0, where a uint8_t would
    // wrap to 255.
    int level = std::clamp(static_cast<int>(b.level) + step, 0, 3);
    b.level = static_cast<uint8_t>(level);
  }
  edit.record_change(std::move(before), false);
  return true;
}

bool TextEdit::indent_list() { return step_list_levels(*this, +1); }
bool TextEdit::outdent_list() { return step_list_levels(*this, -1); }

std::vector<MarkRange> TextEdit::cut_code_lines(std::vector<MarkRange> ranges) const {
  // Byte spans of code lines, each with its own line feed.
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  std::string_view t = text();
  uint64_t start = 0;
  for (uint64_t line = 0;; ++line) {
    size_t nl = t.find('\n', start);
    uint64_t end = nl == std::string_view::npos ? t.size() : nl + 1;
    if (line_is_code(line)) {
      // Joining adjacent code lines keeps the spans sorted and apart, as the binary search below
      // requires.
      if (!spans.empty() && spans.back().second == start) spans.back().second = end;
      else spans.emplace_back(start, end);
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  if (spans.empty()) return ranges;
  std::vector<MarkRange> out;
  for (MarkRange& r : ranges) {
    // Finds the first span ending after the range starts; earlier spans cannot touch it.
    auto it = std::upper_bound(spans.begin(), spans.end(), r.start,
                               [](uint64_t v, const std::pair<uint64_t, uint64_t>& s) { return v < s.second; });
    uint64_t pos = r.start;
    for (; it != spans.end() && it->first < r.end; ++it) {
      if (pos < it->first) out.push_back({r.mark, pos, it->first});
      pos = std::max(pos, it->second);
    }
    if (pos < r.end) out.push_back({r.mark, pos, r.end});
  }
  return out;
}

// Marks already in normal form: allowed, on character boundaries, non-empty, in (start, end,
// kind) order, each kind's ranges apart from one another, no pills and no code lines. Normalising
// such a list gives it back unchanged, so one pass over it stands in for the whole rebuild.
bool TextEdit::marks_normal() const {
  if (any_code_line(blocks)) return false;
  // Where floor_boundary leaves a position as it is: inside the text, not inside a character.
  // Asked twice for every mark at every key, so without a call per position.
  const std::string_view t = text();
  auto on_boundary = [&](uint64_t p) {
    // The comparison with the size comes before t[p], so the end of the text is accepted without
    // reading past it.
    return p <= t.size() && (p == 0 || p == t.size() || !utf8::is_continuation(t[p]));
  };
  // Left uninitialised on purpose: an entry is read only once seen is set for its kind.
  uint64_t last_end[7];
  bool seen[7] = {};
  const MarkRange* previous = nullptr;
  for (const MarkRange& r : marks) {
    const auto kind = static_cast<size_t>(r.mark.kind);
    if (kind >= 6 || (allowed_marks && !mark_allowed(r.mark.kind))) return false;
    if (r.start >= r.end || !on_boundary(r.start) || !on_boundary(r.end)) return false;
    // The order must be strict, so an exact repeat of range and kind fails too.
    if (previous && std::tie(previous->start, previous->end, previous->mark.kind) >= std::tie(r.start, r.end, r.mark.kind))
      return false;
    // Touching ranges such as 0 to 3 and 3 to 5 fail as well, since they may need joining.
    // Touching links with different payloads only cost a rebuild that leaves them as they are.
    if (seen[kind] && r.start <= last_end[kind]) return false;
    seen[kind] = true;
    last_end[kind] = r.end;
    previous = &r;
  }
  return true;
}

// Compares the stored version, text and allowed set with the current ones instead of walking the
// marks. Block kinds are not part of that record, hence the scan, which comes last as the only
// test that grows with the document.
bool TextEdit::marks_known_normal() const {
  const NormalMarks& n = normal_marks_;
  return n.marks_version != 0 && n.marks_version == marks.version() && n.text_id == text_id_ &&
         n.allowed == allowed_marks &&
         !any_code_line(blocks);
}

// Call this only when the list has its final form: any later edit takes a new version and makes
// the record useless.
void TextEdit::note_marks_normal() {
  const bool pills = std::any_of(marks.begin(), marks.end(), [](const MarkRange& r) { return r.mark.kind == MarkKind::Pill; });
  normal_marks_ = {marks.version(), text_id_, allowed_marks, pills};
}

// Tries the cheapest answer first: the stored record, then one read-only pass, then the full
// rebuild. A list with a code line in the document goes to the rebuild each time.
void TextEdit::normalize_marks() {
  if (marks_known_normal()) return;
  if (marks.version() == 0) marks = std::vector<MarkRange>{};  // give the empty list a version to note
  if (!marks_normal()) rebuild_normal_marks();
  note_marks_normal();
}

void TextEdit::rebuild_normal_marks() {
  // One call to edit() gives one new version for all the writes below; the caller notes that
  // version afterwards.
  std::vector<MarkRange>& marks = this->marks.edit();
  if (allowed_marks) std::erase_if(marks, [&](const MarkRange& r) { return !mark_allowed(r.mark.kind); });
  // Flooring can collapse a range inside a single character to nothing, so empty ranges are erased
  // after it.
  for (MarkRange& r : marks) {
    r.start = floor_boundary(r.start);
    r.end = floor_boundary(r.end);
  }
  std::erase_if(marks, [](const MarkRange& r) { return r.start >= r.end; });
  bool any_code = any_code_line(blocks);
  if (any_code) marks = cut_code_lines(std::move(marks));

  std::vector<MarkRange> by_kind[7];
  for (MarkRange& r : marks) by_kind[static_cast<size_t>(r.mark.kind)].push_back(std::move(r));

  std::vector<MarkRange> out;
  out.reserve(marks.size());
  std::vector<size_t> run_starts;  // where each kind's sorted run begins in `out`
  for (size_t k = 0; k <= static_cast<size_t>(MarkKind::Code); ++k) {
    auto& list = by_kind[k];
    if (!std::is_sorted(list.begin(), list.end(), by_range)) std::stable_sort(list.begin(), list.end(), by_range);
    size_t first = out.size();
    run_starts.push_back(first);
    for (MarkRange& r : list) {
      // The first test stops a range from joining the last one of the previous kind. Within a
      // kind, 0 to 3 and 3 to 5 become 0 to 5.
      if (out.size() > first && r.start <= out.back().end) {
        out.back().end = std::max(out.back().end, r.end);
      } else {
        out.push_back(std::move(r));
      }
    }
  }

  // Links carry a payload, so overlaps must be resolved rather than merged. List order decides:
  // the later link wins.
  auto& links = by_kind[static_cast<size_t>(MarkKind::Link)];
  {
    bool overlapping = false;
    if (std::is_sorted(links.begin(), links.end(), by_range)) {
      // Checking neighbours is enough, because in a list sorted by start any overlap also shows
      // between two adjacent ranges.
      for (size_t i = 1; i < links.size(); ++i) overlapping = overlapping || links[i].start < links[i - 1].end;
    } else {
      // Sorts pointers and not the links, whose order still says which one wins.
      std::vector<const MarkRange*> sorted;
      for (const MarkRange& r : links) sorted.push_back(&r);
      std::stable_sort(sorted.begin(), sorted.end(), [](const MarkRange* a, const MarkRange* b) { return by_range(*a, *b); });
      for (size_t i = 1; i < sorted.size(); ++i) overlapping = overlapping || sorted[i]->start < sorted[i - 1]->end;
    }
    if (overlapping) {
      std::vector<MarkRange> result;
      // Each link cuts its own span out of those kept so far. Link A over 0 to 10 followed by B
      // over 4 to 6 gives A 0 to 4, B 4 to 6 and A 6 to 10.
      for (MarkRange& link : links) {
        std::vector<MarkRange> next;
        for (MarkRange& kept : result) {
          if (!(kept.start < link.end && link.start < kept.end)) {
            next.push_back(std::move(kept));
            continue;
          }
          if (kept.start < link.start) next.push_back({kept.mark, kept.start, link.start});
          if (link.end < kept.end) next.push_back({kept.mark, link.end, kept.end});
        }
        next.push_back(std::move(link));
        result = std::move(next);
      }
      links = std::move(result);
    }
    if (!std::is_sorted(links.begin(), links.end(), by_range)) std::stable_sort(links.begin(), links.end(), by_range);
    std::vector<MarkRange> merged;
    for (MarkRange& r : links) {
      // Pieces with the same payload that touch are joined again, so setting the same link inside
      // itself leaves one range.
      if (!merged.empty() && merged.back().mark.payload == r.mark.payload && r.start <= merged.back().end) {
        merged.back().end = std::max(merged.back().end, r.end);
      } else {
        merged.push_back(std::move(r));
      }
    }
    run_starts.push_back(out.size());
    for (MarkRange& r : merged) out.push_back(std::move(r));
  }

  auto& pill_list = by_kind[static_cast<size_t>(MarkKind::Pill)];
  if (!std::is_sorted(pill_list.begin(), pill_list.end(), by_range)) std::stable_sort(pill_list.begin(), pill_list.end(), by_range);
  run_starts.push_back(out.size());
  uint64_t last_end = 0;
  bool have_last = false;
  std::string_view t = text();
  for (MarkRange& r : pill_list) {
    // Pills may touch but not overlap; the earlier one stays. A pill that spans a line feed is
    // dropped whole.
    if (have_last && r.start < last_end) continue;
    if (t.substr(r.start, r.end - r.start).find('\n') != std::string_view::npos) continue;
    last_end = r.end;
    have_last = true;
    out.push_back(std::move(r));
  }

  // Each kind's run is sorted by range already: merging the runs gives the (start, end, kind)
  // order a stable sort would, in linear time.
  auto by_range_then_kind = [](const MarkRange& a, const MarkRange& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end < b.end;
    return a.mark.kind < b.mark.kind;
  };
  // Each round merges the next run into the sorted front part. A kind without ranges gives an
  // empty run, which is harmless.
  for (size_t i = 1; i < run_starts.size(); ++i) {
    std::inplace_merge(out.begin(), out.begin() + static_cast<int64_t>(run_starts[i]),
                       out.begin() + static_cast<int64_t>(i + 1 < run_starts.size() ? run_starts[i + 1] : out.size()),
                       by_range_then_kind);
  }
  marks = std::move(out);
}

// Brings positions, blocks, soft breaks, marks and pending marks back in line with the text. The
// order counts: blocks must match the lines before marks are normalised, since code lines cut
// marks, and pending marks are checked last, against the final anchor and caret.
void TextEdit::sync_invariants() {
  anchor = floor_boundary(anchor);
  caret = floor_boundary(caret);
  // A secure field keeps no formatting at all.
  if (secure_) {
    marks.clear();
    blocks.clear();
    soft_breaks.clear();
    pending.reset();
    return;
  }
  uint64_t lines = line_count();
  blocks.resize(lines, Block{});
  // Kinds this model does not know, and kinds not allowed, become paragraphs. Every line is
  // looked at every key, so the common case (every kind allowed) is one wide pass that only reads.
  const bool all_kinds = !allowed_blocks || (*allowed_blocks & 0x1Fu) == 0x1Fu;
  if (!all_kinds || scan_line_kinds(blocks).unknown) {
    for (Block& b : blocks) {
      // Unknown kinds are replaced first, so the shift in the next line stays within the known
      // kinds.
      if (b.kind > model::CodeBlock) b.kind = model::Paragraph;
      if (allowed_blocks && !((*allowed_blocks >> b.kind) & 1u)) b.kind = model::Paragraph;
    }
  }
  std::sort(soft_breaks.begin(), soft_breaks.end());
  soft_breaks.erase(std::unique(soft_breaks.begin(), soft_breaks.end()), soft_breaks.end());
  // Valid entries lie between 1 and lines - 1; with a single line none survive.
  std::erase_if(soft_breaks, [&](uint32_t b) { return b == 0 || b >= lines; });
  normalize_marks();
  snap_to_pills();
  if (pending && pending_here() && !line_is_code(line_of_byte(anchor))) {
    if (allowed_marks) std::erase_if(pending->marks, [&](const Mark& m) { return !mark_allowed(m.kind); });
  } else {
    pending.reset();
  }
}

}  // namespace vorn::edit
