// Undo history: snapshots, recording with typing runs and limits, undo, redo and restore.
#include "vorn/src/text/edit/history.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "vorn/src/text/edit/text_edit.h"

namespace vorn::edit {
namespace history {

bool Snapshot::same_text(const Snapshot& a, const Snapshot& b) {
  if (a.text == b.text) return true;
  if (a.text_id != 0 && a.text_id == b.text_id) return true;
  std::string_view ta = a.text ? a.text->view() : std::string_view{};
  std::string_view tb = b.text ? b.text->view() : std::string_view{};
  return ta == tb;
}

bool same_parts(const std::vector<model::MarkRange>& marks_a, const std::vector<model::Block>& blocks_a,
                const std::vector<uint32_t>& breaks_a, const std::vector<model::MarkRange>& marks_b,
                const std::vector<model::Block>& blocks_b, const std::vector<uint32_t>& breaks_b) {
  if (marks_a.size() != marks_b.size() || blocks_a.size() != blocks_b.size()) return false;
  for (size_t i = 0; i < marks_a.size(); ++i) {
    const auto& x = marks_a[i];
    const auto& y = marks_b[i];
    if (!(x.mark == y.mark) || x.start != y.start || x.end != y.end) return false;
  }
  // Byte-equal blocks are the same; others are compared as a document sees them (the level
  // counts on list lines only).
  static_assert(std::has_unique_object_representations_v<model::Block>);
  const bool identical =
      blocks_a.empty() || std::memcmp(blocks_a.data(), blocks_b.data(), blocks_a.size() * sizeof(model::Block)) == 0;
  for (size_t i = 0; !identical && i < blocks_a.size(); ++i) {
    if (!blocks_a[i].same_as(blocks_b[i])) return false;
  }
  return breaks_a == breaks_b;
}

bool Snapshot::same_doc(const Snapshot& a, const Snapshot& b) {
  return same_text(a, b) && same_parts(a.marks, a.blocks, a.soft_breaks, b.marks, b.blocks, b.soft_breaks);
}

uint64_t Snapshot::weight() const {
  return 48 * marks.size() + (text ? text->size() : 0) + 2 * blocks.size() + 4 * soft_breaks.size();
}

}  // namespace history

history::Snapshot TextEdit::snapshot_now() const {
  history::Snapshot s;
  s.marks = marks;
  s.blocks = blocks;
  s.soft_breaks = soft_breaks;
  // Unchanged text since the newest step shares that step's copy instead of taking another:
  // the string is immutable, and typing into a large document then copies it once, not twice.
  const history::History& h = *history_;
  const history::Snapshot* newest = nullptr;
  if (!h.redo_steps.empty()) newest = &h.redo_steps.back().before;
  else if (!h.undo_steps.empty()) newest = &h.undo_steps.back().after;
  if (newest != nullptr && newest->text && newest->text_id == text_id_) s.text = newest->text;
  else s.text = std::make_shared<const SecretBuffer>(text_);
  s.text_id = text_id_;
  s.marks_version = marks.version();
  s.anchor = anchor;
  s.caret = caret;
  return s;
}

std::optional<history::Snapshot> TextEdit::snapshot_if_recording() const {
  if (secure_ || active_group.open()) return std::nullopt;
  return snapshot_now();
}

void TextEdit::make_history_private() {
  if (history_.use_count() > 1) {
    auto copy = std::make_shared<history::History>(*history_);
    copy->weakly_watched = false;
    history_ = std::move(copy);
  } else if (history_->weakly_watched) {
    auto moved = std::make_shared<history::History>(std::move(*history_));
    moved->weakly_watched = false;
    history_ = std::move(moved);
  }
}

std::weak_ptr<history::History> TextEdit::weak_history() const {
  history_->weakly_watched = true;
  return history_;
}

bool TextEdit::matches_history(const std::weak_ptr<history::History>& handle) const {
  return handle.lock() == history_;
}

void TextEdit::break_history_group() {
  if (!history_->typing) return;
  make_history_private();
  history_->typing = false;
}

void TextEdit::record_change(std::optional<history::Snapshot> before, bool typing) {
  if (!before) return;
  if (secure_ || active_group.open()) return;
  history::Snapshot now = snapshot_now();
  if (history::Snapshot::same_doc(*before, now)) return;
  make_history_private();
  history::History& h = *history_;

  const history::Snapshot* reference = nullptr;
  if (!h.redo_steps.empty()) reference = &h.redo_steps.back().before;
  else if (!h.undo_steps.empty()) reference = &h.undo_steps.back().after;
  if (reference != nullptr && !history::Snapshot::same_text(*reference, *before)) {
    h.clear();  // the document was changed behind the history's back
  } else {
    for (const history::Change& c : h.redo_steps) h.weight -= c.bytes();
    h.redo_steps.clear();
  }

  bool merged = false;
  if (typing && h.typing && before->anchor == before->caret && !h.undo_steps.empty()) {
    history::Change& newest = h.undo_steps.back();
    if (newest.after.anchor == before->anchor && newest.after.caret == before->anchor &&
        history::Snapshot::same_doc(newest.after, *before)) {
      h.weight -= newest.after.weight();
      newest.after = std::move(now);
      h.weight += newest.after.weight();
      merged = true;
    }
  }
  if (!merged) {
    history::Change change{std::move(*before), std::move(now)};
    h.weight += change.bytes();
    h.undo_steps.push_back(std::move(change));
  }
  h.typing = typing;
  trim_history();
}

// A keystroke that continues the newest typing step needs no before-snapshot: the step's `after`
// is the document as it stands (same text version, caret where the step left it, same marks,
// blocks and soft breaks), so the record would only replace that `after` by the new state. The
// caller checks this first and then extends the step in place, which spares a copy of every
// mark per keystroke and, when nothing else holds the step's text, a copy of the whole text.
bool TextEdit::typing_run_open() const {
  if (secure_ || active_group.open()) return false;
  const history::History& h = *history_;
  if (!h.typing || !h.redo_steps.empty() || h.undo_steps.empty()) return false;
  if (history_.use_count() != 1 || h.weakly_watched) return false;
  const history::Snapshot& after = h.undo_steps.back().after;
  if (anchor != caret || after.anchor != anchor || after.caret != anchor) return false;
  if (!after.text || after.text_id != text_id_) return false;
  return same_parts_as(after);
}

// The step's marks, blocks and soft breaks against the document's; equal mark versions spare
// comparing every mark.
bool TextEdit::same_parts_as(const history::Snapshot& s) const {
  if (s.marks_version != 0 && s.marks_version == marks.version())
    return history::same_parts({}, s.blocks, s.soft_breaks, {}, blocks, soft_breaks);
  return history::same_parts(s.marks, s.blocks, s.soft_breaks, marks, blocks, soft_breaks);
}

void TextEdit::extend_typing_run() {
  history::History& h = *history_;
  history::Snapshot& after = h.undo_steps.back().after;
  const bool text_changed = after.text_id != text_id_;
  // A change that left the document as it was records nothing, as `record_change` does.
  if (!text_changed && same_parts_as(after)) return;
  h.weight -= after.weight();
  if (text_changed) {
    const bool one_splice = last_splice_.from == after.text_id && last_splice_.to == text_id_;
    if (one_splice && after.text.use_count() == 1) {
      auto& buffer = const_cast<SecretBuffer&>(*after.text);
      buffer.replace(last_splice_.start, last_splice_.removed,
                     text_.view().substr(last_splice_.start, last_splice_.inserted));
    } else {
      after.text = std::make_shared<const SecretBuffer>(text_);
    }
    after.text_id = text_id_;
  }
  if (after.marks_version != marks.version()) {
    const MarkShift& shift = last_mark_shift_;
    if (shift.from != 0 && shift.from == after.marks_version && shift.to == marks.version()) {
      // The keystroke only moved the marks past it: move the step's the same way.
      for (model::MarkRange& r : after.marks) {
        if (r.start <= shift.after) continue;
        r.start = static_cast<uint64_t>(static_cast<int64_t>(r.start) + shift.delta);
        r.end = static_cast<uint64_t>(static_cast<int64_t>(r.end) + shift.delta);
      }
    } else {
      after.marks = marks;  // assigned over the step's own arrays: their storage is reused
    }
    after.marks_version = marks.version();
  }
  after.blocks = blocks;
  after.soft_breaks = soft_breaks;
  after.anchor = anchor;
  after.caret = caret;
  h.weight += after.weight();
  h.typing = true;
  trim_history();
}

void TextEdit::trim_history() {
  history::History& h = *history_;
  // Keep within the limits, oldest first. The step just recorded always stays: an edit larger
  // than the whole budget would otherwise erase every step, itself included, without a word.
  size_t dropped_for_weight = 0;
  while (h.undo_steps.size() > history::kMaxSteps ||
         (h.weight > history::kMaxWeight && h.undo_steps.size() > 1)) {
    if (h.undo_steps.size() <= history::kMaxSteps) ++dropped_for_weight;
    h.weight -= h.undo_steps.front().bytes();
    h.undo_steps.pop_front();
  }
  if (dropped_for_weight > 0 && h.undo_steps.size() == 1 && h.weight > history::kMaxWeight) {
    std::fprintf(stderr, "vorn: undo history: an edit weighing %llu exceeds the history budget; %zu older steps dropped\n",
                 static_cast<unsigned long long>(h.weight), dropped_for_weight);
  }
}

// Undo takes the newest undo step back to its `before`; redo applies the newest redo step's
// `after` again. A step whose text no longer matches the document clears the whole history.
void TextEdit::step_history(bool forward) {
  if (secure_ || active_group.open()) return;
  if (history_->typing) {
    make_history_private();
    history_->typing = false;
  }
  if (preedit) {
    preedit.reset();  // the first step only cancels the composition
    return;
  }
  make_history_private();
  history::History& h = *history_;
  if (forward ? h.redo_steps.empty() : h.undo_steps.empty()) return;
  history::Change step;
  if (forward) {
    step = std::move(h.redo_steps.back());
    h.redo_steps.pop_back();
  } else {
    step = std::move(h.undo_steps.back());
    h.undo_steps.pop_back();
  }
  const history::Snapshot& expected = forward ? step.before : step.after;
  if (expected.text_id != text_id_ && expected.text->view() != text()) {
    h.clear();
    return;
  }
  restore(forward ? step.after : step.before);
  if (forward) h.undo_steps.push_back(std::move(step));
  else h.redo_steps.push_back(std::move(step));
}

void TextEdit::undo() { step_history(false); }
void TextEdit::redo() { step_history(true); }

void TextEdit::restore(const history::Snapshot& snapshot) {
  text_.clear();
  text_.append(snapshot.text ? snapshot.text->view() : std::string_view{});
  text_id_ = snapshot.text_id != 0 ? snapshot.text_id : next_text_id();
  anchor = snapshot.anchor;
  caret = snapshot.caret;
  marks = snapshot.marks;
  blocks = snapshot.blocks;
  soft_breaks = snapshot.soft_breaks;
  pending.reset();
  preedit.reset();
  sync_invariants();
}

}  // namespace vorn::edit
