#pragma once
// The bounded undo history of an edit document: snapshots of whole documents, steps of
// (before, after), typing runs that extend the newest step, and the change-group state.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "base/src/secret_buffer.h"
#include "vorn/src/text/edit/model.h"

namespace vorn::edit::history {

inline constexpr size_t kMaxSteps = 128;
inline constexpr uint64_t kMaxWeight = 1'048'576;

struct Snapshot {
  std::vector<model::MarkRange> marks;
  std::vector<model::Block> blocks;
  std::vector<uint32_t> soft_breaks;
  std::shared_ptr<const SecretBuffer> text;  // wiped when the last holder lets go
  // The document's text version when taken: equal non-zero versions mean equal texts, so a
  // step can be matched to the document without comparing the bytes.
  uint64_t text_id = 0;
  // Likewise the document's mark list version: equal non-zero versions mean equal marks.
  uint64_t marks_version = 0;
  uint64_t anchor = 0;
  uint64_t caret = 0;

  // Same text, marks, blocks and soft breaks; the selection is ignored.
  static bool same_doc(const Snapshot& a, const Snapshot& b);
  static bool same_text(const Snapshot& a, const Snapshot& b);
  uint64_t weight() const;
};

// Marks, blocks and soft breaks compared as `same_doc` compares them.
bool same_parts(const std::vector<model::MarkRange>& marks_a, const std::vector<model::Block>& blocks_a,
                const std::vector<uint32_t>& breaks_a, const std::vector<model::MarkRange>& marks_b,
                const std::vector<model::Block>& blocks_b, const std::vector<uint32_t>& breaks_b);

struct Change {
  Snapshot before;
  Snapshot after;
  uint64_t bytes() const { return before.weight() + after.weight(); }
};

struct History {
  std::deque<Change> undo_steps;   // oldest first
  std::vector<Change> redo_steps;  // newest last
  uint64_t weight = 0;
  bool typing = false;
  // Set once a weak handle was handed out; such a history is never changed in place.
  bool weakly_watched = false;

  void clear() {
    undo_steps.clear();
    redo_steps.clear();
    weight = 0;
    typing = false;
  }
};

// While a group is open nothing is recorded and undo and redo do nothing.
struct ActiveGroup {
  enum class State : uint8_t { None, OpenWithoutBase, OpenWithBase };
  State state = State::None;
  std::optional<Snapshot> base;

  bool open() const { return state != State::None; }
};

}  // namespace vorn::edit::history
