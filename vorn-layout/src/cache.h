#pragma once
// CompactCache: one slot's cached layout results. The final (perform-layout) result and three
// measured sizes sit inline (a measured leaf is asked for its max-content and min-content sizes
// and its height at the width it takes: three questions, so a leaf never needs more); six more
// measured sizes and the rarely used parts of a final result live in an overflow record
// allocated on first need.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "sys/layout_engine/request.h"

namespace vorn_layout::cache {

using layout_engine::LayoutInput;
using layout_engine::LayoutOutput;

struct MeasureEntry {
  uint64_t size_key = 0;
  uint64_t parent_key = 0;
  double width = 0.0;
  double height = 0.0;
};

struct ColdFinalOutput {
  std::optional<double> horizontal_baseline;
  double content_x_start = 0.0;
  double content_y_start = 0.0;
  double top_margin_positive = 0.0, top_margin_negative = 0.0;
  double bottom_margin_positive = 0.0, bottom_margin_negative = 0.0;
  std::unique_ptr<std::vector<layout_engine::OutOfFlowCandidate>> candidates;
  bool margins_collapse_through = false;
};

struct CacheOverflow {
  std::optional<ColdFinalOutput> cold_final;
  std::array<MeasureEntry, 6> entries{};
  uint16_t tags = 0;  // 2-bit tags of entries 3-8
};

// Keys and stamps derived from a request.
uint64_t size_key(const LayoutInput& in);
uint64_t parent_key(const LayoutInput& in);
uint8_t tag_of(const LayoutInput& in);
uint8_t mode_stamp(const LayoutInput& in);

// All of a request's keys, derived once: a miss probes and then stores under the same keys.
struct RequestKey {
  uint64_t size = 0;
  uint64_t parent = 0;
  uint8_t tag = 0;
  uint8_t stamp = 0;
};
RequestKey key_of(const LayoutInput& in);

// Bits of `state`.
inline constexpr uint32_t kFinalValid = 1u << 9;
inline constexpr uint32_t kMeasureValidMask = 0x1FFu;
inline constexpr uint32_t kReferencedShift = 10;
inline constexpr uint32_t kHandShift = 19, kHandMask = 0xFu << 19;
// The mode stamp of the measure entries, and that of the final entry: a request under one mode
// never shares an entry with one under another, and laying a node out (under its own sizing)
// keeps what measuring it (under the content sizing) found, so the next layout in the same
// setting finds both.
inline constexpr uint32_t kStampShift = 23, kStampMask = 0x7u << 23;
inline constexpr uint32_t kFinalStampShift = 26, kFinalStampMask = 0x7u << 26;
// The inline entries; the rest are the overflow record's.
inline constexpr int kInlineEntries = 3;

// The members are in the order a request reads them: the validity bits and tags (all a cleared
// cache's probe reads), the measured sizes in the order a leaf's three questions fill them, the
// final entry last. In a slot the first part shares a cache line with the slot's child count
// (see store.h).
class CompactCache {
 public:
  uint32_t state = 0;
  // 2-bit tags of the inline entries 0-2 (bits 0-5) and of the final entry (bits 6-7).
  uint8_t tags = 0;
  // How many times `clear` ran, wrapping: a reader that noted the count knows whether any of
  // the answers it saw may have changed since (see child_questions.h).
  uint16_t clears = 0;
  std::unique_ptr<CacheOverflow> overflow;
  MeasureEntry entry0;
  MeasureEntry entry1;
  MeasureEntry entry2;
  uint64_t final_key = 0;
  uint64_t final_parent = 0;
  double final_size[2] = {0.0, 0.0};
  double final_content_end[2] = {0.0, 0.0};
  double first_baseline = std::numeric_limits<double>::quiet_NaN();

  // `height_sensitive`: the node's size may depend on its parent's height (percentage heights,
  // min or max heights, vertical insets, aspect ratio), so measured sizes must match the parent
  // height too.
  std::optional<LayoutOutput> get(const LayoutInput& request, bool height_sensitive = false) {
    return get(request, key_of(request), height_sensitive);
  }
  void store(const LayoutInput& request, const LayoutOutput& result) { store(request, key_of(request), result); }
  // The same with the request's keys already derived (`key` is `key_of(request)`).
  std::optional<LayoutOutput> get(const LayoutInput& request, const RequestKey& key, bool height_sensitive);
  void store(const LayoutInput& request, const RequestKey& key, const LayoutOutput& result);
  // Invalidates every entry, keeping the mode stamps and the overflow record, and counts the
  // clear even when no entry was valid (a change to a node nobody asked yet counts too).
  void clear();

  bool any_valid() const { return (state & (kMeasureValidMask | kFinalValid)) != 0; }
  bool measure_valid(int k) const { return (state >> k) & 1u; }
  bool referenced(int k) const { return (state >> (kReferencedShift + k)) & 1u; }
  int hand() const { return static_cast<int>((state & kHandMask) >> kHandShift); }
  uint8_t stamp() const { return static_cast<uint8_t>((state & kStampMask) >> kStampShift); }
  uint8_t final_stamp() const { return static_cast<uint8_t>((state & kFinalStampMask) >> kFinalStampShift); }
  uint8_t tag(int k) const;  // measure entries 0-8; 9 is the final entry

 private:
  MeasureEntry& entry(int k);
  void set_tag(int k, uint8_t tag);
};

}  // namespace vorn_layout::cache
