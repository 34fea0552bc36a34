/*
 * Keeps one node's earlier layout results so that a repeated request is answered without laying
 * out again. A request is packed into a `RequestKey` of two 64-bit keys, a tag and a mode stamp;
 * lookup compares these and storing files the result under them. Full layouts share a single slot,
 * while size measurements have nine: three inline and six in a record allocated on first need,
 * with a moving hand choosing which to replace. Valid bits, use bits, the hand and both stamps
 * live in `state`, so results are dropped by clearing bits while their old data stays behind.
 */
#include "vorn-layout/src/cache.h"

#include <bit>
#include <cmath>

#include "base/src/fatal.h"

namespace vorn_layout::cache {

using layout_engine::AvailableSpace;
using layout_engine::RequestedAxis;
using layout_engine::RunMode;

namespace {

constexpr uint32_t kMinContentBits = 0xFF800000u;
constexpr uint32_t kMaxContentBits = 0x7F800000u;
constexpr uint32_t kInfinityBits = 0x7F800000u;
// Parent lengths are keyed without their sign, which frees bits 63 and 31 to say which axes were
// requested.
constexpr uint64_t kAxisBits = (1ull << 63) | (1ull << 31);
constexpr uint64_t kParentWidthBits = 0x7FFFFFFFull << 32;
constexpr uint64_t kParentHeightBits = 0x7FFFFFFFull;

// A length's 32 key bits: those of its single-precision value. Lengths hold 1/64 px in double
// precision, and past 2^18 px single precision rounds neighbouring lengths to one value, so a
// length it does not hold exactly mixes its low bits in: two requests a unit apart keep apart
// entries instead of one answering for the other.
uint32_t length_bits(double v) {
  const auto single = static_cast<float>(v);
  const uint32_t bits = std::bit_cast<uint32_t>(single);
  if (static_cast<double>(single) == v) return bits;
  const uint64_t wide = std::bit_cast<uint64_t>(v);
  // 262144 is held exactly and gives 0x48800000. 262144 + 1/64 rounds to the same float, but the
  // bit that was lost, bit 28 of the double, lands on bit 8 after the shift and gives 0x48800100.
  return bits ^ ((static_cast<uint32_t>(wide >> 20) ^ static_cast<uint32_t>(wide)) & 0x1FFu);
}

uint32_t axis_key(std::optional<double> known, AvailableSpace available) {
  if (known) return length_bits(*known);
  switch (available.kind) {
    case AvailableSpace::Kind::MinContent: return kMinContentBits;
    case AvailableSpace::Kind::MaxContent: return kMaxContentBits;
    // Adding the top bit flips the sign, so a known 100 (0x42C80000) and an available 100
    // (0xC2C80000) get different keys.
    default: return length_bits(available.value) + 0x80000000u;
  }
}

uint32_t parent_bits(std::optional<double> v) {
  // A missing parent length is keyed as infinity, which keeps it apart from a length of 0.
  return v ? (length_bits(*v) & 0x7FFFFFFFu) : kInfinityBits;
}

}  // namespace

uint64_t size_key(const LayoutInput& in) {
  return (static_cast<uint64_t>(axis_key(in.known.width, in.available.width)) << 32) |
         axis_key(in.known.height, in.available.height);
}

uint64_t parent_key(const LayoutInput& in) {
  uint64_t key = (static_cast<uint64_t>(parent_bits(in.parent.width)) << 32) | parent_bits(in.parent.height);
  switch (in.axis) {
    case RequestedAxis::Horizontal: key |= 1ull << 63; break;
    case RequestedAxis::Vertical: key |= 1ull << 31; break;
    case RequestedAxis::Both: key |= kAxisBits; break;
  }
  return key;
}

uint8_t tag_of(const LayoutInput& in) {
  uint8_t tag = 0;
  // A length can be known and still flagged indefinite, which the size key does not show. A
  // definite known width with no known height gives 2.
  if (in.width_indefinite || !in.known.width) tag |= 1;
  if (in.height_indefinite || !in.known.height) tag |= 2;
  return tag;
}

uint8_t mode_stamp(const LayoutInput& in) {
  // `sizing` keeps to the low bit as long as its value is 0 or 1; the block-context flag adds 2
  // and the content-height flag 4, so both flags with a `sizing` of 1 give 7.
  return static_cast<uint8_t>(((in.in_block_context & 1) * 2 + static_cast<uint8_t>(in.sizing) + (in.measures_content_height & 1) * 4) & 7);
}

RequestKey key_of(const LayoutInput& in) {
  return {size_key(in), parent_key(in), tag_of(in), mode_stamp(in)};
}

MeasureEntry& CompactCache::entry(int k) {
  if (k == 0) return entry0;
  if (k == 1) return entry1;
  if (k == 2) return entry2;
  // Negative indices end up in this check too. Past it k is 3 to 8, and asking for such an entry
  // allocates the overflow record, even for a caller that only reads.
  if (k < kInlineEntries || k > 8) vorn::fatal("layout cache entry index out of range");
  if (!overflow) overflow = std::make_unique<CacheOverflow>();
  return overflow->entries[static_cast<size_t>(k - kInlineEntries)];
}

uint8_t CompactCache::tag(int k) const {
  if (k >= 0 && k < kInlineEntries) return (tags >> (2 * k)) & 3;
  // Index 9 is the final entry, whose tag takes the top two bits of `tags`.
  if (k == 9) return (tags >> 6) & 3;
  if (k < kInlineEntries || k > 8) vorn::fatal("layout cache entry index out of range");
  return overflow ? static_cast<uint8_t>((overflow->tags >> (2 * (k - kInlineEntries))) & 3) : 0;
}

void CompactCache::set_tag(int k, uint8_t t) {
  t &= 3;
  if ((k >= 0 && k < kInlineEntries) || k == 9) {
    int shift = k == 9 ? 6 : 2 * k;
    tags = static_cast<uint8_t>((tags & ~(3u << shift)) | (static_cast<uint32_t>(t) << shift));
    return;
  }
  if (k < kInlineEntries || k > 8) vorn::fatal("layout cache entry index out of range");
  if (!overflow) overflow = std::make_unique<CacheOverflow>();
  int shift = 2 * (k - kInlineEntries);
  overflow->tags = static_cast<uint16_t>((overflow->tags & ~(3u << shift)) | (static_cast<uint32_t>(t) << shift));
}

void CompactCache::clear() {
  ++clears;
  if (!any_valid()) return;
  // Only the two stamps survive; valid bits, use bits and the hand return to zero. The overflow
  // record stays allocated for reuse.
  state &= kStampMask | kFinalStampMask;
  if (overflow) {
    overflow->tags = 0;
    overflow->cold_final.reset();
  }
}

std::optional<LayoutOutput> CompactCache::get(const LayoutInput& request, const RequestKey& key, bool height_sensitive) {
  if (!any_valid() || request.run_mode == RunMode::PerformHiddenLayout) return std::nullopt;
  const uint64_t sk = key.size, pk = key.parent;
  const uint8_t t = key.tag;

  if (request.run_mode == RunMode::PerformLayout) {
    // A full layout needs every part of the key to match, the parent's height and the axis
    // included; the looser rules further down serve sizes only.
    if (!(state & kFinalValid) || key.stamp != final_stamp() || final_key != sk || final_parent != pk || tag(9) != t)
      return std::nullopt;
    LayoutOutput out;
    if (!std::isnan(first_baseline)) out.first_baseline_y = first_baseline;
    out.size = {final_size[0], final_size[1]};
    out.content_x_end = final_content_end[0];
    out.content_y_end = final_content_end[1];
    if (overflow && overflow->cold_final) {
      const ColdFinalOutput& c = *overflow->cold_final;
      out.first_baseline_x = c.horizontal_baseline;
      out.content_x_start = c.content_x_start;
      out.content_y_start = c.content_y_start;
      out.top_margin_positive = c.top_margin_positive;
      out.top_margin_negative = c.top_margin_negative;
      out.bottom_margin_positive = c.bottom_margin_positive;
      out.bottom_margin_negative = c.bottom_margin_negative;
      if (c.candidates) out.candidates = *c.candidates;
      out.margins_collapse_through = c.margins_collapse_through;
    }
    return out;
  }

  if (!(state & kMeasureValidMask) || key.stamp != stamp()) return std::nullopt;
  // The parent's height is compared only when the caller says the node depends on it, so other
  // nodes still hit after that height changes.
  uint64_t parent_mask = height_sensitive ? (kParentWidthBits | kParentHeightBits) : kParentWidthBits;
  auto matches = [&](const MeasureEntry& e, uint8_t entry_tag) {
    if (e.size_key != sk || entry_tag != t || (e.parent_key & parent_mask) != (pk & parent_mask)) return false;
    uint64_t axis = e.parent_key & kAxisBits;
    // A size computed for both axes answers a request for either one, but a size computed for a
    // single axis answers only that axis.
    return axis == kAxisBits || axis == (pk & kAxisBits);
  };
  auto hit = [&](const MeasureEntry& e, int k) {
    // The use bit spares this entry the next time the hand passes it in `store`. Only the size is
    // filled in, as a measured entry holds no other output.
    state |= 1u << (kReferencedShift + k);
    LayoutOutput out;
    out.size = {e.width, e.height};
    return out;
  };
  // Entries in order: the three inline ones, then the overflow record's (probed without the
  // bounds checks of `entry` and `tag`: this runs for every request of every pass).
  if (measure_valid(0) && matches(entry0, tags & 3)) return hit(entry0, 0);
  if (measure_valid(1) && matches(entry1, (tags >> 2) & 3)) return hit(entry1, 1);
  if (measure_valid(2) && matches(entry2, (tags >> 4) & 3)) return hit(entry2, 2);
  if (overflow) {
    for (int k = kInlineEntries; k <= 8; ++k) {
      const MeasureEntry& e = overflow->entries[static_cast<size_t>(k - kInlineEntries)];
      if (measure_valid(k) && matches(e, (overflow->tags >> (2 * (k - kInlineEntries))) & 3)) return hit(e, k);
    }
  }
  return std::nullopt;
}

void CompactCache::store(const LayoutInput& request, const RequestKey& key, const LayoutOutput& result) {
  if (request.run_mode == RunMode::PerformHiddenLayout) return;
  const uint64_t sk = key.size, pk = key.parent;
  const uint8_t t = key.tag;

  if (request.run_mode == RunMode::PerformLayout) {
    // The one final entry is replaced whatever its mode was.
    state = (state & ~kFinalStampMask) | (static_cast<uint32_t>(key.stamp) << kFinalStampShift) | kFinalValid;
    tags = static_cast<uint8_t>((tags & ~(3u << 6)) | (static_cast<uint32_t>(t & 3) << 6));
    final_key = sk;
    final_parent = pk;
    final_size[0] = result.size.width;
    final_size[1] = result.size.height;
    final_content_end[0] = result.content_x_end;
    final_content_end[1] = result.content_y_end;
    // NaN stands for no baseline; `get` turns it back into an empty value.
    first_baseline = result.first_baseline_y.value_or(std::numeric_limits<double>::quiet_NaN());
    bool needs_cold = result.content_x_start != 0.0 || result.content_y_start != 0.0 || result.first_baseline_x ||
                      result.margins_collapse_through || result.top_margin_positive != 0.0 ||
                      result.top_margin_negative != 0.0 || result.bottom_margin_positive != 0.0 ||
                      result.bottom_margin_negative != 0.0 || !result.candidates.empty();
    if (needs_cold) {
      if (!overflow) overflow = std::make_unique<CacheOverflow>();
      ColdFinalOutput c;
      c.horizontal_baseline = result.first_baseline_x;
      c.content_x_start = result.content_x_start;
      c.content_y_start = result.content_y_start;
      c.top_margin_positive = result.top_margin_positive;
      c.top_margin_negative = result.top_margin_negative;
      c.bottom_margin_positive = result.bottom_margin_positive;
      c.bottom_margin_negative = result.bottom_margin_negative;
      if (!result.candidates.empty())
        c.candidates = std::make_unique<std::vector<layout_engine::OutOfFlowCandidate>>(result.candidates);
      c.margins_collapse_through = result.margins_collapse_through;
      overflow->cold_final = std::move(c);
    } else if (overflow) {
      // A record left by an earlier final result would otherwise lend its margins and baseline to
      // this one in `get`.
      overflow->cold_final.reset();
    }
    return;
  }

  // Compute size: the measured sizes of another mode go first. A final entry of another mode
  // goes too: a node measured anew is being laid out in a new setting, and a final result may
  // hang on more of that setting than its keys hold (a stretched item's children follow its
  // line's height while the item's own size stays).
  if (key.stamp != stamp()) {
    // Measured entries carry no stamp of their own, so the shared stamp can change only when all
    // of them go. This happens even if the new result is then not kept because of its margins.
    state &= ~(kMeasureValidMask | (kMeasureValidMask << kReferencedShift) | kHandMask | kStampMask);
    state |= static_cast<uint32_t>(key.stamp) << kStampShift;
    // The top two bits belong to the final entry, which is judged separately below.
    tags &= static_cast<uint8_t>(3u << 6);
    if (overflow) overflow->tags = 0;
  }
  if ((state & kFinalValid) && key.stamp != final_stamp()) {
    state &= ~kFinalValid;
    if (overflow) overflow->cold_final.reset();
  }
  // Only results without collapsible margins are kept.
  if (result.top_margin_positive != 0.0 || result.top_margin_negative != 0.0 ||
      result.bottom_margin_positive != 0.0 || result.bottom_margin_negative != 0.0 || result.margins_collapse_through)
    return;
  // An entry under the same keys takes the new size (searched without the bounds checks of
  // `entry` and `tag`, as in `get`).
  auto refresh = [&](MeasureEntry& e, uint8_t entry_tag, int k) {
    // The whole parent key must match here, unlike in `get`, so sizes that differ only in the
    // parent's height can hold separate entries.
    if (!measure_valid(k) || e.size_key != sk || e.parent_key != pk || entry_tag != t) return false;
    e.width = result.size.width;
    e.height = result.size.height;
    state |= 1u << (kReferencedShift + k);
    return true;
  };
  if (refresh(entry0, tags & 3, 0) || refresh(entry1, (tags >> 2) & 3, 1) || refresh(entry2, (tags >> 4) & 3, 2)) return;
  if (overflow) {
    for (int k = kInlineEntries; k <= 8; ++k)
      if (refresh(overflow->entries[static_cast<size_t>(k - kInlineEntries)],
                  (overflow->tags >> (2 * (k - kInlineEntries))) & 3, k))
        return;
  }
  int h = hand();
  // Entries used since the hand last passed get a second chance: their use bit is cleared and the
  // hand moves on. With the hand at 7 and only 7 and 8 marked, both are cleared and entry 0 is
  // replaced. If all nine are marked, the hand comes round to its starting entry, now unmarked, so
  // the loop ends.
  while (referenced(h)) {
    state &= ~(1u << (kReferencedShift + h));
    h = h == 8 ? 0 : h + 1;
  }
  state |= (1u << h) | (1u << (kReferencedShift + h));
  // The inline entries without the bounds checks of `entry` and `set_tag`.
  if (h < kInlineEntries) {
    tags = static_cast<uint8_t>((tags & ~(3u << (2 * h))) | (static_cast<uint32_t>(t & 3) << (2 * h)));
  } else {
    set_tag(h, t);
  }
  MeasureEntry& e = h == 0 ? entry0 : h == 1 ? entry1 : h == 2 ? entry2 : entry(h);
  e = {sk, pk, result.size.width, result.size.height};
  int next = h == 8 ? 0 : h + 1;
  // The hand stops just past the new entry, which makes that entry the last one the next search
  // reaches.
  state = (state & ~kHandMask) | (static_cast<uint32_t>(next) << kHandShift);
}

}  // namespace vorn_layout::cache
