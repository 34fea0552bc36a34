// Conversion between the compact and the full style, and style equality.
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "vorn-layout/src/style/compact_style.h"
#include "vorn-layout/src/style/float_halves.h"
#include "base/src/fatal.h"
#include "sys/layout_engine/limits.h"

namespace vorn_layout::style {

using namespace layout_engine;

namespace {

// Exposes the exact bit pattern, so the sign of a zero counts: 0.0f gives 0, but -0.0f gives
// 0x80000000. The flex basis tests rely on this to tell the two apart.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
// Rebuilds a float from its upper 16 bits, with the lower 16 taken as zero. For example, 0x3F80
// becomes 0x3F800000, which is 1.0f. A value such as 0.1f (0x3DCCCCCD) would not survive the trip,
// which is why needs_cold tests gaps and flex factors with fits_hi.
float from_hi(uint16_t hi) { return std::bit_cast<float>(static_cast<uint32_t>(hi) << 16); }
bool is_points_or_percent(const Dim& d) { return d.kind == DimKind::Points || d.kind == DimKind::Percent; }

// Masks its argument, so callers can pass `dims` merely shifted down. The mask matters even for
// the last dimension: `dims >> kMaxHeightShift` still carries the four padding percent bits above
// the code.
DimKind kind_of_code(uint16_t code) {
  switch (code & kDimCodeMask) {
    case kDimPoints: return DimKind::Points;
    case kDimPercent: return DimKind::Percent;
    case kDimAuto: return DimKind::Auto;
    default: return DimKind::MaxContent;
  }
}

uint8_t display_to_code(Display d) {
  switch (d) {
    case Display::Flex: return kDisplayFlex;
    case Display::Block: return kDisplayBlock;
    case Display::Grid: return kDisplayGrid;
    case Display::FlowRoot: return kDisplayFlowRoot;
    case Display::None: return kDisplayNone;
  }
  // Reached only by a value outside the enumerators, as each listed case returns.
  return kDisplayFlex;
}

Display code_to_display(uint8_t code) {
  switch (code) {
    case kDisplayFlex: return Display::Flex;
    case kDisplayBlock: return Display::Block;
    case kDisplayGrid: return Display::Grid;
    case kDisplayFlowRoot: return Display::FlowRoot;
    default: return Display::None;
  }
}

// Keyword in the low four bits, safety from bit 4 up; keyword 3 with safety 1 packs to 0x13.
// unpack_align reverses this, so the two must change together.
uint8_t pack_align(ItemAlign a) {
  return static_cast<uint8_t>(static_cast<uint8_t>(a.keyword) | (static_cast<uint8_t>(a.safety) << 4));
}
uint8_t pack_content(ContentAlign a) {
  return static_cast<uint8_t>(static_cast<uint8_t>(a.keyword) | (static_cast<uint8_t>(a.safety) << 4));
}
// Two bits can hold 0 to 3. Both 2 and 3 are read as Safe, so no out-of-range enumerator comes
// out.
Safety unpack_safety(uint8_t packed) {
  uint8_t s = (packed >> 4) & 0x3;
  return s >= 2 ? Safety::Safe : static_cast<Safety>(s);
}
// Keywords are capped at 9, so a low nibble of 10 to 15 still gives a keyword in range: 0x1C reads
// as keyword 9 with safety 1. align_self must be checked against kAlignSelfUnset before it comes
// here, or 0xFF would decode as a real alignment.
ItemAlign unpack_align(uint8_t packed) {
  uint8_t k = packed & 0x0F;
  return {static_cast<AlignKeyword>(k > 9 ? 9 : k), unpack_safety(packed)};
}
ContentAlign unpack_content(uint8_t packed) {
  uint8_t k = packed & 0x0F;
  return {static_cast<ContentKeyword>(k > 9 ? 9 : k), unpack_safety(packed)};
}

// Whether a full style can be held by the hot fields alone.
bool needs_cold(const FullStyle& s) {
  // Built once and shared by later calls, as it serves only to compare grid placements.
  static const FullStyle defaults;
  // Grid has a display code, yet a grid style goes cold even when its grid properties are at their
  // defaults.
  if (s.display == Display::Grid) return true;
  if (!s.grid_template_rows.empty() || !s.grid_template_columns.empty() || !s.grid_auto_rows.empty() ||
      !s.grid_auto_columns.empty() || !s.grid_template_areas.empty() || !s.grid_row_names.empty() ||
      !s.grid_column_names.empty() || !(s.grid_row == defaults.grid_row) || !(s.grid_column == defaults.grid_column) ||
      s.grid_auto_flow != defaults.grid_auto_flow)
    return true;
  if (s.aspect_ratio) return true;
  for (const Dim* d : {&s.margin.left, &s.margin.right, &s.margin.top, &s.margin.bottom, &s.border.left,
                       &s.border.right, &s.border.top, &s.border.bottom})
    if (!(*d == Dim::zero())) return true;
  // The default inset is auto, not zero as for margin and border, so an explicit inset of 0 points
  // also makes the style cold.
  for (const Dim* d : {&s.inset.left, &s.inset.right, &s.inset.top, &s.inset.bottom})
    if (!d->is_auto()) return true;
  if (s.scrollbar_width != 0.0f) return true;
  if (!(s.justify_items == ItemAlign{}) || s.justify_self) return true;
  for (const Dim* d : {&s.width, &s.height, &s.min_width, &s.min_height, &s.max_width, &s.max_height})
    if (!dim_code(d->kind)) return true;
  // A padding has a single percent bit beside its value, which can tell points from percent and
  // nothing else.
  for (const Dim* d : {&s.padding.left, &s.padding.right, &s.padding.top, &s.padding.bottom})
    if (!is_points_or_percent(*d)) return true;
  for (const Dim* d : {&s.column_gap, &s.row_gap})
    if (!is_points_or_percent(*d) || !fits_hi(d->value)) return true;
  if (!fits_hi(s.flex_grow) || !fits_hi(s.flex_shrink)) return true;
  // The hot position code 3 has no meaning without a cold part: position() and expand_into would
  // both report Static.
  if (s.position == Position::Fixed) return true;
  // The hot form has one bit for the basis, zero or auto. A basis of -0.0f fails the bit test and
  // goes cold.
  bool basis_zero = s.flex_basis.kind == DimKind::Points && bits(s.flex_basis.value) == 0;
  if (!basis_zero && !s.flex_basis.is_auto()) return true;
  return false;
}

}  // namespace

CompactStyle CompactStyle::engine_default() {
  CompactStyle s;
  // 0x3F80 is the upper half of 1.0f. Clearing the flags gives display flex, position static, an
  // auto basis and gaps in points.
  s.shrink_hi = 0x3F80;
  s.flags = 0;
  return s;
}

// Copies field by field because the cold part is uniquely owned. The copy constructor also goes
// through here, so a field added to the class must be added to this list or copies will silently
// keep its default.
CompactStyle& CompactStyle::operator=(const CompactStyle& other) {
  if (this == &other) return *this;
  width = other.width;
  height = other.height;
  min_width = other.min_width;
  min_height = other.min_height;
  max_width = other.max_width;
  max_height = other.max_height;
  pad_left = other.pad_left;
  pad_right = other.pad_right;
  pad_top = other.pad_top;
  pad_bottom = other.pad_bottom;
  // Deep copy: each style owns its own full style, so changing one leaves the other alone. Copying
  // from a hot style drops any cold part held before.
  cold = other.cold ? std::make_unique<FullStyle>(*other.cold) : nullptr;
  gap_width_hi = other.gap_width_hi;
  gap_height_hi = other.gap_height_hi;
  grow_hi = other.grow_hi;
  shrink_hi = other.shrink_hi;
  dims = other.dims;
  flow = other.flow;
  flags = other.flags;
  align_items = other.align_items;
  align_self = other.align_self;
  justify_content = other.justify_content;
  align_content = other.align_content;
  return *this;
}

// Fills the hot fields whether or not the result is cold. For a cold style they may be lossy, but
// position() still reads the position code from them. modify_cold ends here as well, so a style
// becomes hot again once its last cold-only property is gone.
CompactStyle CompactStyle::from_style(FullStyle full) {
  // Must come first, so that the hot fields, the choice made by needs_cold and the stored cold
  // part all see the limited values.
  limit_style(full);  // the engine lays out within its range only
  CompactStyle c;
  // Clears the two bits of one dimension and writes its code: a percent height puts 1 at shift 2,
  // adding 0x0004. A kind without a code is stored as auto, which is harmless because needs_cold
  // sends such a style to the cold part.
  auto put_dim = [&](float CompactStyle::*field, int shift, const Dim& d) {
    c.*field = d.value;
    c.dims = static_cast<uint16_t>((c.dims & ~(kDimCodeMask << shift)) | (dim_code(d.kind).value_or(kDimAuto) << shift));
  };
  c.dims = 0;
  put_dim(&CompactStyle::width, kWidthShift, full.width);
  put_dim(&CompactStyle::height, kHeightShift, full.height);
  put_dim(&CompactStyle::min_width, kMinWidthShift, full.min_width);
  put_dim(&CompactStyle::min_height, kMinHeightShift, full.min_height);
  put_dim(&CompactStyle::max_width, kMaxWidthShift, full.max_width);
  put_dim(&CompactStyle::max_height, kMaxHeightShift, full.max_height);
  // Only sets the percent bit and does not clear it, so the bit has to be 0 beforehand.
  auto put_pad = [&](float CompactStyle::*field, uint16_t percent_bit, const Dim& d) {
    c.*field = d.value;
    if (d.kind == DimKind::Percent) c.dims |= percent_bit;
  };
  put_pad(&CompactStyle::pad_left, kPadLeftPercent, full.padding.left);
  put_pad(&CompactStyle::pad_right, kPadRightPercent, full.padding.right);
  put_pad(&CompactStyle::pad_top, kPadTopPercent, full.padding.top);
  put_pad(&CompactStyle::pad_bottom, kPadBottomPercent, full.padding.bottom);

  c.gap_width_hi = hi_of(full.column_gap.value);
  c.gap_height_hi = hi_of(full.row_gap.value);
  c.grow_hi = hi_of(full.flex_grow);
  c.shrink_hi = hi_of(full.flex_shrink);
  // Two bits each, from the bottom: direction, wrap, overflow x, overflow y. With values 1, 1, 2
  // and 0 this gives 1 + 4 + 32 = 0x25. expand_into reads the same shifts.
  c.flow = static_cast<uint8_t>(static_cast<uint8_t>(full.flex_direction) | (static_cast<uint8_t>(full.flex_wrap) << 2) |
                                (static_cast<uint8_t>(full.overflow_x) << 4) | (static_cast<uint8_t>(full.overflow_y) << 6));
  uint8_t position = full.position == Position::Fixed ? kPositionCold : static_cast<uint8_t>(full.position);
  // Assigns the whole byte, dropping the default relative position, so the gap and basis bits must
  // be added after it.
  c.flags = static_cast<uint8_t>(display_to_code(full.display) | (position << kPositionShift));
  if (full.column_gap.kind == DimKind::Percent) c.flags |= kColumnGapPercent;
  if (full.row_gap.kind == DimKind::Percent) c.flags |= kRowGapPercent;
  if (full.flex_basis.kind == DimKind::Points && bits(full.flex_basis.value) == 0) c.flags |= kBasisZero;
  c.align_items = pack_align(full.align_items);
  c.align_self = full.align_self ? pack_align(*full.align_self) : kAlignSelfUnset;
  c.justify_content = pack_content(full.justify_content);
  c.align_content = pack_content(full.align_content);
  // Has to stay last, since `full` is moved from and the lines above read it.
  if (needs_cold(full)) c.cold = std::make_unique<FullStyle>(std::move(full));
  return c;
}

FullStyle CompactStyle::to_style() const {
  if (cold) return *cold;
  FullStyle s;
  expand_into(s);
  return s;
}

// Reads the hot fields without looking at `cold`, so callers check for a cold part first, as
// to_style and read do. `s` may still hold another style, so each property has to be written,
// including those the hot form cannot express.
void CompactStyle::expand_into(FullStyle& s) const {
  // The properties the hot form leaves at the engine's defaults. Where `s` last held a hot
  // style too, the lists are empty already and clearing them costs nothing.
  s.scrollbar_width = 0.0f;
  s.inset = {Dim::auto_(), Dim::auto_(), Dim::auto_(), Dim::auto_()};
  s.aspect_ratio.reset();
  s.margin = {Dim::zero(), Dim::zero(), Dim::zero(), Dim::zero()};
  s.border = {Dim::zero(), Dim::zero(), Dim::zero(), Dim::zero()};
  s.justify_items = {};
  s.justify_self.reset();
  // Needed because align_self is assigned further down only when it is set; otherwise the value
  // from the previous style would remain.
  s.align_self.reset();
  s.grid_template_rows.clear();
  s.grid_template_columns.clear();
  s.grid_auto_rows.clear();
  s.grid_auto_columns.clear();
  s.grid_template_areas.clear();
  s.grid_row_names.clear();
  s.grid_column_names.clear();
  // True if the kind, value or name of either end differs from an empty placement. The reset is
  // skipped when there is nothing to undo.
  auto placed = [](const layout_engine::GridPlacement& p) {
    return p.start.kind != layout_engine::GridLineKind::Auto || p.end.kind != layout_engine::GridLineKind::Auto ||
           p.start.value != 0 || p.end.value != 0 || !p.start.name.empty() || !p.end.name.empty();
  };
  if (placed(s.grid_row)) s.grid_row = {};
  if (placed(s.grid_column)) s.grid_column = {};
  s.grid_auto_flow = layout_engine::GridAutoFlow::Row;

  s.display = code_to_display(display_code());
  uint8_t pos = position_code();
  s.position = pos == kPositionCold ? Position::Static : static_cast<Position>(pos);
  s.width = {kind_of_code(dims >> kWidthShift), width};
  s.height = {kind_of_code(dims >> kHeightShift), height};
  s.min_width = {kind_of_code(dims >> kMinWidthShift), min_width};
  s.min_height = {kind_of_code(dims >> kMinHeightShift), min_height};
  s.max_width = {kind_of_code(dims >> kMaxWidthShift), max_width};
  s.max_height = {kind_of_code(dims >> kMaxHeightShift), max_height};
  auto pad = [&](float v, uint16_t bit) { return (dims & bit) ? Dim::percent(v) : Dim::points(v); };
  s.padding = {pad(pad_left, kPadLeftPercent), pad(pad_right, kPadRightPercent), pad(pad_top, kPadTopPercent),
               pad(pad_bottom, kPadBottomPercent)};
  // The half is widened back and the flag picks the unit: 0x4100 becomes 0x41000000, so 8 points
  // or 8 percent.
  s.column_gap = (flags & kColumnGapPercent) ? Dim::percent(from_hi(gap_width_hi)) : Dim::points(from_hi(gap_width_hi));
  s.row_gap = (flags & kRowGapPercent) ? Dim::percent(from_hi(gap_height_hi)) : Dim::points(from_hi(gap_height_hi));
  s.flex_grow = from_hi(grow_hi);
  s.flex_shrink = from_hi(shrink_hi);
  s.flex_basis = (flags & kBasisZero) ? Dim::zero() : Dim::auto_();
  s.flex_direction = static_cast<FlexDirection>(flow & 0x3);
  // Both 2 and 3 map to WrapReverse, keeping the cast within the enumerators.
  uint8_t wrap = (flow >> 2) & 0x3;
  s.flex_wrap = wrap >= 2 ? FlexWrap::WrapReverse : static_cast<FlexWrap>(wrap);
  s.overflow_x = static_cast<Overflow>((flow >> 4) & 0x3);
  s.overflow_y = static_cast<Overflow>((flow >> 6) & 0x3);
  s.align_items = unpack_align(align_items);
  if (align_self != kAlignSelfUnset) s.align_self = unpack_align(align_self);
  s.justify_content = unpack_content(justify_content);
  s.align_content = unpack_content(align_content);
}

// Answers from the flags without expanding the style. For a cold style this works because
// from_style writes the same position into the flags, with code 3 sending the reader to the cold
// part.
Position CompactStyle::position() const {
  uint8_t code = position_code();
  if (code == kPositionCold) return cold ? cold->position : Position::Static;
  return static_cast<Position>(code);
}

// The hot fields lie in two unpadded runs, the ten lengths before the cold pointer and the
// packed fields after it, so two block comparisons say what a field-by-field comparison of bit
// patterns says, in a few word compares (a leaf's layout compares its style with the one last
// expanded on every request).
static_assert(std::is_standard_layout_v<CompactStyle> && sizeof(CompactStyle) == 64);
// Ten floats fill bytes 0 to 39 and the pointer starts at 40, leaving no padding whose stray bytes
// could make equal styles compare unequal.
static_assert(offsetof(CompactStyle, width) == 0 && offsetof(CompactStyle, pad_bottom) == 9 * sizeof(float) &&
              offsetof(CompactStyle, cold) == 10 * sizeof(float));
// With 8-byte pointers the packed run covers bytes 48 to 63: five 16-bit fields and six single
// bytes. A field added after align_content trips this check.
static_assert(offsetof(CompactStyle, gap_width_hi) == offsetof(CompactStyle, cold) + sizeof(void*) &&
              offsetof(CompactStyle, align_content) == sizeof(CompactStyle) - 1);
// Since bits are compared, a width of 0.0f differs from -0.0f, while identical NaN patterns are
// equal. The pointer is skipped, so the result says nothing about cold parts; same_as calls this
// only when both sides are hot.
bool CompactStyle::hot_equal(const CompactStyle& o) const {
  constexpr size_t kLengths = offsetof(CompactStyle, cold);
  constexpr size_t kPackedStart = offsetof(CompactStyle, gap_width_hi);
  const auto* a = reinterpret_cast<const unsigned char*>(this);
  const auto* b = reinterpret_cast<const unsigned char*>(&o);
  return std::memcmp(a, b, kLengths) == 0 &&
         std::memcmp(a + kPackedStart, b + kPackedStart, sizeof(CompactStyle) - kPackedStart) == 0;
}

bool CompactStyle::eq_cold(const CompactStyle& other) const {
  // Without this check, two hot styles would reach the dereference of a null `other.cold` below.
  if (!cold && !other.cold) vorn::fatal("eq_cold needs at least one cold style");
  // A hot side expands to exactly the values it stands for, with every rare property at the
  // engine default, so one property-by-property comparison covers both cases.
  if (cold && other.cold) return *cold == *other.cold;
  // Exactly one side is cold from here on, so `c` and `hot` always refer to different styles,
  // whichever side the call was made on.
  const FullStyle& c = cold ? *cold : *other.cold;
  const CompactStyle& hot = cold ? other : *this;
  return hot.to_style() == c;
}

}  // namespace vorn_layout::style
