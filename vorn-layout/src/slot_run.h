#pragma once
// SlotRun: where one flatten listed the child lists of a subtree's slots. A subtree is synced (or
// carried) in one stretch of the walk, so the child lists of all its slots lie in one block of the
// store's child list. The caller keeps the record beside the subtree's nodes; the next flatten may
// carry the block whole instead of visiting each slot (see `LayoutStore::run_as_listed`).
#include <cstdint>

namespace vorn_layout::store {

struct SlotRun {
  uint64_t flatten = 0;  // the flatten that listed the block; 0 for none
  uint32_t children_begin = 0;
  uint32_t children_end = 0;
  uint64_t keys_moved = 0;  // the store's count of slot moves between keys when it listed the block
};

}  // namespace vorn_layout::store
