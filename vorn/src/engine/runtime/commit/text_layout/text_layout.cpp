/*
 * Measures texts for the layout engine, lays each one out at its final width, finds where its ink
 * lies and lets go of layouts from the previous commit. Measuring and final layout both try a
 * slice of a shared run first and otherwise go through the layout keyed by the text's
 * specification. The final pass can replace the full layout with a shortened one and records which
 * bytes were left out. Releasing compares old and new nodes after flattening, so that layouts and
 * shape keys are given up only for nodes that continue.
 */
#include "vorn/src/engine/runtime/commit/text_layout/text_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/src/fatal.h"
#include "vorn-layout/src/view.h"
#include "vorn/src/view/text_spec/spec_layout.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/text/engine/run_layout.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime::text_layout {

using el::text_spec::TextSpec;
using text::SharedLayout;

// A line height of zero or less counts as unset: size 16 at scale 2 then gives 1.25 * 16 * 2 = 40
// pixels.
float line_box_px(const TextSpec& spec, float scale) {
  const float lh = spec.font.line_height > 0 ? spec.font.line_height : 1.25f * spec.font.size;
  return lh * scale;
}

// At scale 2, 41.0005 pixels stay 41 and give 20.5 points, while 41.2 pixels grow to 42 and give
// 21.
float width_points(float w_px, float scale) { return std::ceil((w_px / scale) * scale - 0.001f) / scale; }

float grid_height(bool subpixel, float h) {
  if (!subpixel) return std::ceil(h);
  const float v = h * 64.0f;
  // A height of 10.3 becomes 659.2 sixty-fourths, rounded to 659, which is 10.296875 pixels; on
  // the whole-pixel grid it would be 11.
  return std::trunc(v + std::copysign(0.49999997f, v)) * 0.015625f;
}

namespace {

// The layout road every text takes unless it is a slice of a run. A text that does not wrap is
// given no width, so it stays on one line.
SharedLayout keyed(text::TextSystem& text, const TextSpec& spec, std::optional<float> width_px, uint8_t align,
                   float scale) {
  return el::text_spec::layout_for_spec(text, spec, spec.wrap ? width_px : std::nullopt, align, scale);
}

// The run layout of a slice and its grapheme entry, when the slice starts at a grapheme of the
// run other than its closing boundary.
std::optional<std::pair<text::SharedRun, size_t>> run_slice(text::TextSystem& text, const TextSpec& spec,
                                                            float scale) {
  if (!spec.rare->run_text || !spec.rare->run_text->text) return std::nullopt;
  const auto& run_text = *spec.rare->run_text;
  text::SharedRun run = text.run_layout(run_text.text->view(), run_text.text_hash, spec.font, scale);
  if (!run) return std::nullopt;
  auto at = run->grapheme_at(uint32_t(run_text.start));
  // Measuring reads the boundary after this one to get the slice's width, so an entry without a
  // following boundary is refused and the text takes the ordinary road.
  if (!at || *at + 1 >= run->boundaries.size()) return std::nullopt;
  return std::pair{std::move(run), *at};
}

const TextSpec& spec_of(std::span<const types::Node> nodes, uint32_t index) {
  if (index >= nodes.size()) vorn::fatal("text measure: node index out of range");
  if (!nodes[index].text) vorn::fatal("text measure: measured node has no text");
  return *nodes[index].text;
}

}  // namespace

// A size already known on an axis wins over the measured one, each axis on its own.
Size<float> TextMeasure::measure(std::optional<uint32_t> node, Size<std::optional<float>> known,
                                 Size<AvailableSpace> available) const {
  if (!node) return {0, 0};
  const TextSpec& spec = spec_of(nodes_, *node);
  const float lh = line_box_px(spec, scale_);

  // Min-content is asked for as a width of zero, which breaks lines wherever the text allows. With
  // neither a definite width nor min-content the width stays unset and no line is broken to fit.
  std::optional<float> wrap_width;
  if (spec.wrap) {
    if (available.width.is_definite()) wrap_width = std::max(static_cast<float>(available.width.value), 0.0f);
    else if (available.width.kind == AvailableSpace::Kind::MinContent) wrap_width = 0.0f;
  }

  if (auto slice = run_slice(text_, spec, scale_)) {
    const auto& [run, at] = *slice;
    const float w = known.width.value_or(std::max((run->boundaries[at + 1].x - run->boundaries[at].x) / scale_, 0.0f));
    const float run_height = run->layout ? run->layout->height() : 0.0f;
    // The slice is at least one line box high, rounded up to whole pixels before going back to
    // points.
    const float h = known.height.value_or(std::ceil(std::max(run_height, lh)) / scale_);
    return {w, h};
  }

  std::optional<float> width_px;
  if (wrap_width) width_px = *wrap_width * scale_;
  const SharedLayout layout = keyed(text_, spec, width_px, 0, scale_);
  const float w_px = wrap_width ? layout->width() : layout->full_width();
  float w = width_points(w_px, scale_);
  // A text that can be shortened or faded asks for no more than it is offered. The limit comes
  // after the rounding, which could otherwise push the width past the offer again.
  if (available.width.is_definite() && (spec.elide || spec.fade_out || spec.max_lines > 0))
    w = std::min(w, static_cast<float>(available.width.value));

  float h = grid_height(spec.subpixel_height, std::max(layout->height(), lh));
  const auto lines = layout->lines();
  // Lines past the limit do not add height: with two lines allowed and the second ending at 37.2
  // pixels, the height is at most 38. The full layout is measured here, since the shortened copy
  // is made only in the final pass.
  if (spec.max_lines > 0 && lines.size() > spec.max_lines) h = std::min(h, std::ceil(lines[spec.max_lines - 1].bottom));
  return {known.width.value_or(w), known.height.value_or(h / scale_)};
}

void compute_layout(vorn_layout::store::LayoutStore& store, vorn_layout::store::SlotId root,
                    Size<AvailableSpace> available, std::span<const types::Node> nodes, text::TextSystem& text,
                    float scale) {
  // The measure only borrows the nodes and the text engine for this call. The node indices in the
  // slots must belong to this list, because an index outside it or a node without text stops the
  // program.
  const TextMeasure measure(nodes, text, scale);
  if (!vorn_layout::view::compute_root(store, root, available, measure)) vorn::fatal(vorn_layout::view::kTooDeepMessage);
}

void lay_out_text(text::TextSystem& text, types::Node& node, float width, float scale) {
  if (!node.text) return;
  const TextSpec& spec = *node.text;
  // A steady text carried over from the last commit (its specification shared, not rebuilt)
  // is laid out exactly as before when its width and scale did not change.
  const std::array<float, 2> laid_for{width, scale};
  // Matching width and scale are not enough: the layout may have been let go since, so it must
  // still be held. Live and secure texts are laid out again each time.
  if (node.text_layout && !spec.rare->live && !spec.secure && node.text_laid_for == laid_for) return;
  node.text_laid_for = laid_for;
  if (auto slice = run_slice(text, spec, scale)) {
    // The layout is taken from the run before the run itself is moved into the node.
    node.text_layout = slice->first->layout;
    node.cold.deref_mut().run_layout = std::move(slice->first);
    return;
  }
  const float width_px = width * scale;
  SharedLayout full = keyed(text, spec, width_px, engine_alignment(spec), scale);
  // Half a pixel of tolerance keeps rounding between points and pixels from cutting a text that
  // fits: in 160 pixels a text of 160.4 stays whole and one of 160.6 is cut.
  if (spec.elide && full->full_width() > width_px + 0.5f) {
    Shortened cut = truncated(text, spec, scale, width_px);
    node.text_layout = std::move(cut.layout);
    node.elided_range = std::pair<uint64_t, uint64_t>{cut.elision.cut, cut.elision.resume};
    return;
  }
  if (auto cut = clamped(text, spec, *full, scale, width_px)) {
    node.text_layout = std::move(cut->layout);
    node.elided_range = std::pair<uint64_t, uint64_t>{cut->elision.cut, cut->elision.resume};
    return;
  }
  node.text_layout = std::move(full);
  // A range left from an earlier, shortened layout would map styling and decorations around a cut
  // this text does not have.
  node.elided_range.reset();
}

void lay_out_text_in_place(text::TextSystem& text, types::Node& node, float scale) {
  const auto& r = node.layout_result;
  // Takes the left and right insets off the box width; insets wider than the box leave zero, not a
  // negative width.
  lay_out_text(text, node, std::max(r[6] - r[8] - r[10], 0.0f), scale);
}

Extent text_extent(const types::Node& node, const TextSpec& spec, const sys::paragraph::Layout& layout,
                   std::array<float, 4> rect, float scale) {
  const auto& insets = node.layout_result;
  const float pl = insets[8], pt = insets[9], pr = insets[10], pb = insets[11];
  const float left = rect[0] + pl, right = rect[0] + rect[2] - pr, top = rect[1] + pt;

  float origin_x = left;
  // Text that does not wrap was laid out without a width, so its alignment is applied here by
  // moving the origin. In 100 points of content a 60-point text starts 20 points in when centred
  // and 40 when aligned to the end; one wider than the content can start left of it.
  if (!spec.wrap) {
    const float full = layout.full_width() / scale;
    if (spec.align == 1) origin_x = left + (right - left - full) * 0.5f;
    else if (spec.align >= 2) origin_x = right - full;
  }

  // These starting values stay crossed when the layout has no lines, and the check after the loop
  // then falls back to the full width.
  float ink_left = std::numeric_limits<float>::max(), ink_right = 0;
  for (const auto& line : layout.lines()) {
    ink_left = std::min(ink_left, line.x);
    ink_right = std::max(ink_right, line.x + line.full_advance);
  }
  if (ink_left > ink_right) {
    ink_left = 0;
    ink_right = layout.full_width();
  }
  const float ink_x = origin_x + ink_left / scale;
  // Ink is cut off at the right edge of the content and never gets a negative width.
  const float ink_w = std::max(std::min((ink_right - ink_left) / scale, right - ink_x), 0.0f);
  // The same height rule as in measuring, before any line limit, then held to the content height
  // of the box.
  const float line_box = grid_height(spec.subpixel_height, std::max(layout.height(), line_box_px(spec, scale)));
  const float ink_h = std::min(line_box / scale, rect[3] - pt - pb);
  return {{ink_x, top, ink_w, ink_h}, {origin_x, top}};
}

namespace {

// Whether `fresh` is `old` edited by typing or deleting: their shared prefix and suffix cover at
// least half of the longer text.
bool edited(std::string_view old, std::string_view fresh) {
  if (old == fresh) return false;
  const size_t shorter = std::min(old.size(), fresh.size());
  size_t prefix = 0;
  while (prefix < shorter && old[prefix] == fresh[prefix]) ++prefix;
  // The suffix may only use bytes the prefix has not taken, so nothing is counted twice: "aa"
  // against "aaa" has prefix 2 and suffix 0. For "hello" and "help" the prefix is 3, and 2 * 3 >=
  // 5 counts as an edit.
  size_t suffix = 0;
  while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == fresh[fresh.size() - 1 - suffix]) ++suffix;
  return 2 * (prefix + suffix) >= std::max(old.size(), fresh.size());
}

}  // namespace

void release_kept_layouts(std::span<types::Node> previous, std::span<const types::Node> fresh,
                          const vorn_layout::store::LayoutStore& store, text::TextSystem& text,
                          std::span<const memo_reuse::MovedSpan> reused) {
  const auto by_start = [](const memo_reuse::MovedSpan& a, const memo_reuse::MovedSpan& b) {
    return a.old_start < b.old_start;
  };
  std::vector<memo_reuse::MovedSpan> sorted;
  std::span<const memo_reuse::MovedSpan> ranges = reused;
  // The walk below moves through nodes and ranges together, which works only with ranges in
  // ascending order of their old start; they are copied and sorted only when they are not.
  if (!std::is_sorted(reused.begin(), reused.end(), by_start)) {
    sorted.assign(reused.begin(), reused.end());
    std::sort(sorted.begin(), sorted.end(), by_start);
    ranges = sorted;
  }
  size_t range = 0;
  for (size_t j = 0; j < previous.size(); ++j) {
    while (range < ranges.size() && size_t{ranges[range].old_start} + ranges[range].len <= j) ++range;
    if (range < ranges.size() && ranges[range].old_start <= j) {
      // Ranges ending at or before j were skipped above, so `end` is greater than j and the jump
      // to `end - 1` never goes back.
      const size_t end = std::min(size_t{ranges[range].old_start} + ranges[range].len, previous.size());
      if (!ranges[range].taken)
        for (size_t k = j; k < end; ++k) previous[k].text_layout.reset();
      j = end - 1;
      continue;
    }
    types::Node& old = previous[j];
    if (!old.text) continue;
    auto slot = store.map.find(old.id.value);
    if (slot == store.map.end()) continue;
    const uint32_t at = store.node_in_flatten(slot->second);
    if (at == vorn_layout::store::kUnvisited) continue;  // leaving the tree: its layout stays
    old.text_layout.reset();
    // The index must still lead to the same node, now with text, and the old shape key must be
    // valid before it can be compared or released.
    if (at >= fresh.size() || fresh[at].id != old.id || !fresh[at].text || !old.text->key_valid) continue;
    const TextSpec& a = *old.text;
    const TextSpec& b = *fresh[at].text;
    // With the same scale, bit for bit, and the same shape key, the new text still uses this key,
    // so it must not be released.
    if (b.key_valid && std::bit_cast<uint32_t>(a.key_scale) == std::bit_cast<uint32_t>(b.key_scale) &&
        a.shape_key == b.shape_key)
      continue;
    if (edited(a.content, b.content)) text.release(a.shape_key);
  }
}

}  // namespace vorn::runtime::text_layout
