#pragma once
// List traits: the few nodes of an applied list that carry something rare (a sticky box, a cached
// layer, a hover group, a key-up handler, a live source, a modal, a scroll viewport, a time scale
// of its own, a size from its image, a loop, a word reveal, a quiet mount,
// a growth stack), each with what it carries. The passes
// that look for such nodes read this short list instead of every node: apply builds it for the new
// list's live nodes as soon as it takes the measured list over, so its own passes before install
// read it too, and install adds the exiting records.
// It is kept across commits: a run of nodes memo reuse carried over keeps its entries, moved to
// the run's new place, so a commit looks only at the nodes it built anew and at the exiting
// records. Carried nodes share their parts with the ones they came from, so what they carry
// cannot have changed.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vorn/src/view/memo/memo_reuse_records.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::live {
struct Source;
struct LiveText;
}  // namespace vorn::live

namespace vorn::runtime::list_traits {

enum Trait : uint16_t {
  kSticky = 1u << 0,
  kCachedLayer = 1u << 1,
  kHoverGroup = 1u << 2,
  kKeyUpHandler = 1u << 3,
  kLiveSource = 1u << 4,  // bindings, live text or a live image
  kModal = 1u << 5,
  kScroll = 1u << 6,      // a scroll viewport
  kTimeScale = 1u << 7,   // its own time scale is not 1
  kImageRatio = 1u << 8,  // sized from its image's aspect ratio
  kLoop = 1u << 9,        // a loop spec
  kReveal = 1u << 10,     // text revealed word by word
  kQuietMount = 1u << 11, // shown without its enter transition
  kGrowth = 1u << 12,     // a growth stack
};

struct Entry {
  uint32_t index = 0;  // in the list
  uint16_t traits = 0;
};

// The entries of one list, sorted by index, and the size of the list they describe.
struct Traits {
  std::vector<Entry> entries;
  size_t count = 0;
  uint16_t any = 0;  // every trait some entry carries
};

// The live source of a node's image, when it shows one; its live text, when it has one.
live::Source* image_source(const types::Node& node);
live::LiveText* live_text(const types::Node& node);

// What one node carries.
uint16_t traits_of(const types::Node& n);

// Every node looked at.
void scan(std::span<const types::Node> nodes, Traits& out);

// `out` for `nodes` from `previous` (the traits of the list before): the runs in `carried` take
// their entries from `previous`; every other node, and every node from `live_count` on (the
// exiting records), is looked at. `out`'s allocation is reused.
void carry(const Traits& previous, std::span<const memo_reuse::MovedSpan> carried, std::span<const types::Node> nodes,
           size_t live_count, Traits& out);

// `out`, which describes the first `out.count` nodes of `nodes`, extended to all of them: the
// nodes from `out.count` on are looked at.
void extend(std::span<const types::Node> nodes, Traits& out);

}  // namespace vorn::runtime::list_traits
