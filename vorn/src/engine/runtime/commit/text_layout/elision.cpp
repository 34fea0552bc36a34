/*
 * Shortens text that does not fit its box by replacing a byte range with an ellipsis and laying
 * the result out again. Both entry points look in the text system's cache first, then run a binary
 * search over how many graphemes to keep, where each step builds a candidate and measures it, and
 * store the winner. An `Elision` holds the removed range and carries spans and other ranges over
 * to the shortened text. Secure text bypasses the caches throughout.
 */
#include "vorn/src/engine/runtime/commit/text_layout/elision.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/text/engine/hash.h"
#include "vorn/src/text/engine/run_layout.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime::text_layout {

using el::text_spec::TextSpec;
using text::SharedLayout;

// Carries a byte range of the full text over to the shortened one. Supposing a cut at 10, a resume
// at 20 and an ellipsis of 3 bytes, [5, 25) becomes [5, 18), [25, 30) becomes [18, 23), and [12,
// 15), wholly removed, becomes the empty [13, 13).
std::pair<uint32_t, uint32_t> Elision::map(uint32_t s, uint32_t e) const {
  const uint32_t c = cut, r = resume;
  if (e <= c) return {s, e};
  if (s >= r) return {s + c + kEllipsisBytes - r, e + c + kEllipsisBytes - r};
  const uint32_t end = e > r ? c + kEllipsisBytes + (e - r) : c + kEllipsisBytes;
  uint32_t start = s;
  // A range starting inside the gap begins after the ellipsis, unless it starts right at the cut
  // and runs past the resume point: then it covers the ellipsis too, as a range spanning the gap
  // does.
  if (s >= c && !(s == c && e > r)) start = c + kEllipsisBytes;
  return {start, std::max(end, start)};
}

// Appends without clearing `out`, and keeps spans that became empty, so the output has one entry
// for each input span in the same order.
void Elision::spans_into(const std::vector<text::span::Span>& in, std::vector<text::span::Span>& out) const {
  for (const auto& span : in) {
    text::span::Span moved = span;
    std::tie(moved.start, moved.end) = map(span.start, span.end);
    out.push_back(std::move(moved));
  }
}

std::vector<text::span::Span> Elision::spans(const std::vector<text::span::Span>& in) const {
  std::vector<text::span::Span> out;
  out.reserve(in.size());
  spans_into(in, out);
  return out;
}

namespace {

// Each item with its range remapped; items left empty are dropped.
template <class T>
std::vector<T> remap_nonempty(const Elision& e, const std::vector<T>& in) {
  std::vector<T> out;
  for (const T& item : in) {
    auto [s, end] = e.map(item.start, item.end);
    if (s >= end) continue;
    T moved = item;
    moved.start = s;
    moved.end = end;
    out.push_back(std::move(moved));
  }
  return out;
}

}  // namespace

std::vector<text::span::TextHighlight> Elision::highlights(const std::vector<text::span::TextHighlight>& in) const {
  return remap_nonempty(*this, in);
}
std::vector<text::span::Ring> Elision::rings(const std::vector<text::span::Ring>& in) const {
  return remap_nonempty(*this, in);
}
std::vector<text::span::Strike> Elision::strikes(const std::vector<text::span::Strike>& in) const {
  return remap_nonempty(*this, in);
}

uint8_t engine_alignment(const TextSpec& spec) {
  using A = sys::paragraph::Alignment;
  // Justifying needs wrapping; a text that does not wrap is laid out from the start whatever its
  // alignment.
  if (spec.justify && spec.wrap) return uint8_t(A::Justified);
  if (!spec.wrap || spec.align == 0) return uint8_t(A::Start);
  return uint8_t(spec.align == 1 ? A::Middle : A::End);
}

namespace {

// Grapheme boundaries of text[from, to) as offsets into the whole text, `to` appended.
std::vector<uint32_t> boundaries(std::string_view text, uint32_t from, uint32_t to) {
  std::vector<uint32_t> out = text::run::grapheme_starts(text.substr(from, to - from));
  for (uint32_t& b : out) b += from;
  out.push_back(to);
  return out;
}

bool all_white(std::string_view text, uint32_t from, uint32_t to) {
  int32_t i = int32_t(from);
  while (i < int32_t(to)) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, int32_t(to), c);
    // Ill-formed bytes count as visible, so trimming stops at them.
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

// The end of text[0, end) without its trailing whitespace graphemes.
uint32_t trim_end(std::string_view text, uint32_t end) {
  const std::vector<uint32_t> b = boundaries(text, 0, end);
  size_t k = b.size() - 1;
  while (k > 0 && all_white(text, b[k - 1], b[k])) --k;
  return b[k];
}

uint64_t cache_shape_key(const TextSpec& spec, float scale) {
  // The stored key holds only for the very scale it was made with, compared bit by bit; otherwise
  // the key is computed here.
  if (spec.key_valid && std::bit_cast<uint32_t>(spec.key_scale) == std::bit_cast<uint32_t>(scale))
    return spec.shape_key;
  const bool one_line = !spec.wrap || spec.elide;
  return text::hash::shape_key(spec.content, spec.spans, spec.font, one_line, scale, 0, spec.rare->pills,
                               spec.conceal_glyphs);
}

// Builds and lays out candidate texts of one call. A secure text's copies are wiped as soon as
// their layout exists.
class Candidates {
 public:
  Candidates(text::TextSystem& text, const TextSpec& spec, float scale, std::optional<float> width, uint8_t align,
             bool one_line)
      : text_(text), spec_(spec), scale_(scale), width_(width), align_(align), one_line_(one_line) {
    // The kept head and tail never overlap, so no candidate outgrows this room and the buffer is
    // not reallocated while candidates are built.
    scratch_.reserve(spec.content.size() + kEllipsisBytes);
  }
  ~Candidates() { wipe(); }
  Candidates(const Candidates&) = delete;
  Candidates& operator=(const Candidates&) = delete;

  SharedLayout lay_out(Elision e) {
    const std::string_view full = spec_.content;
    scratch_.assign(full.substr(0, e.cut));
    scratch_.append(kEllipsis);
    scratch_.append(full.substr(e.resume));
    spans_.clear();
    e.spans_into(spec_.spans, spans_);
    text::LayoutRequest r;
    // The request only views the two scratch buffers, so they must stay untouched until the layout
    // call returns.
    r.text = scratch_;
    r.spans = spans_;
    r.scale = scale_;
    r.width = width_;
    r.blocks = spec_.rare->blocks;
    r.font = spec_.font;
    r.alignment = align_;
    r.no_wrap = one_line_;
    r.concealed = spec_.conceal_glyphs;
    r.cached = !spec_.secure;
    SharedLayout out = text_.layout_keyed(r);
    if (spec_.secure) wipe();
    return out;
  }

 private:
  void wipe() {
    if (!scratch_.empty()) std::memset(scratch_.data(), 0, scratch_.size());
    scratch_.clear();
  }

  text::TextSystem& text_;
  const TextSpec& spec_;
  float scale_;
  std::optional<float> width_;
  uint8_t align_;
  bool one_line_;
  std::string scratch_;
  std::vector<text::span::Span> spans_;
};

// The largest count in [0, high] whose candidate fits. The shortest candidate is used untested
// when nothing longer fits, so a box too narrow for anything still shows the ellipsis.
template <class Build, class Fits>
Shortened search(uint32_t high, Build build, Fits fits) {
  uint32_t low = 0;
  std::optional<std::pair<uint32_t, Shortened>> best;
  while (low < high) {
    // Rounding up guarantees progress: with low 2 and high 3 the middle is 3, while rounding down
    // would test 2 forever. For high 5 and a largest fit of 3, the tests are 3 (fits) and 4 (does
    // not), leaving 3. This relies on a longer candidate never fitting where a shorter one failed.
    const uint32_t mid = (low + high + 1) / 2;
    Shortened candidate = build(mid);
    if (fits(*candidate.layout)) {
      low = mid;
      best.emplace(mid, std::move(candidate));
    } else {
      high = mid - 1;
    }
  }
  // The last candidate that fitted is the one for `low`, so it need not be built again; the line
  // after is reached only with `low` at 0.
  if (best && best->first == low) return std::move(best->second);
  return build(low);
}

std::optional<Shortened> cached(text::TextSystem& text, const TextSpec& spec, uint64_t key) {
  if (spec.secure) return std::nullopt;
  auto hit = text.find_elided(key);
  if (!hit) return std::nullopt;
  return Shortened{hit->layout, Elision{hit->cut, hit->resume}};
}

void store(text::TextSystem& text, const TextSpec& spec, uint64_t key, uint64_t shape, const Shortened& s) {
  if (spec.secure) return;
  const size_t len = spec.content.size();
  const size_t shortened = s.elision.cut < len ? s.elision.cut + kEllipsisBytes + (len - s.elision.resume) : len;
  text.store_elided(key, {s.layout, s.elision.cut, s.elision.resume}, shape, shortened);
}

std::span<const text::Block> span_options(const TextSpec& spec) {
  // Texts without blocks all pass an empty span to the key.
  if (!text::hash::has_blocks(spec.rare->blocks)) return {};
  return spec.rare->blocks;
}

float last_visible_width(const sys::paragraph::Layout& layout) {
  const auto lines = layout.lines();
  return lines.empty() ? 0.0f : lines.back().width;
}

}  // namespace

// Shortens a wrapped text to its line limit. Returns nothing when there is no limit, when `full`
// already fits or when it has no lines, and the caller's full layout then stands.
std::optional<Shortened> clamped(text::TextSystem& text, const TextSpec& spec, const sys::paragraph::Layout& full,
                                 float scale, float width_px) {
  const uint64_t n = spec.max_lines;
  const auto lines = full.lines();
  if (n == 0) return std::nullopt;
  // Staying within the line limit is not enough: a last line more than half a pixel wider than the
  // box is shortened as well.
  if (lines.size() <= n && last_visible_width(full) <= width_px + 0.5f) return std::nullopt;
  if (lines.empty()) return std::nullopt;
  const uint8_t align = engine_alignment(spec);
  const uint64_t shape = cache_shape_key(spec, scale);
  const uint64_t key = text::hash::elide_key(shape, 1, n, align, span_options(spec), width_px);
  if (auto hit = cached(text, spec, key)) return hit;

  const std::string_view content = spec.content;
  const auto len = uint32_t(content.size());
  // Only cuts from the start of the last kept line to the end of the first dropped line are tried.
  // With a limit of 2 and 4 lines, that is the second and third lines: part of a word that wrapped
  // whole onto the third may still fit on the second.
  const size_t last_kept = std::min<size_t>(lines.size(), n) - 1;
  const uint32_t from = std::min(lines[last_kept].start, len);
  const uint32_t to = lines.size() > n ? std::min(lines[n].end, len) : len;
  const std::vector<uint32_t> b = boundaries(content, from, std::max(from, to));
  const auto graphemes = uint32_t(b.size() - 1);

  Candidates candidates(text, spec, scale, width_px, align, false);
  auto cut_for = [&](uint32_t k) {
    while (k > 0 && all_white(content, b[k - 1], b[k])) --k;
    // When nothing visible is left of the last kept line, the cut moves back over the whitespace
    // before it, so the ellipsis follows the text of an earlier line.
    return k > 0 ? b[k] : trim_end(content, from);
  };
  auto build = [&](uint32_t k) {
    const Elision e{cut_for(k), len};
    return Shortened{candidates.lay_out(e), e};
  };
  auto fits = [&](const sys::paragraph::Layout& l) {
    if (l.lines().empty()) return width_px + 0.5f >= 0;
    return l.lines().size() <= n && last_visible_width(l) <= width_px + 0.5f;
  };
  Shortened out = search(graphemes, build, fits);
  store(text, spec, key, shape, out);
  return out;
}

// Shortens to one line. Each candidate carries the ellipsis, even one keeping all graphemes, so
// this does not notice a text that fits whole.
Shortened truncated(text::TextSystem& text, const TextSpec& spec, float scale, float width_px) {
  const uint8_t mode = spec.elide_mode;  // 0 keeps the head, 1 both ends, 2 the tail
  const uint64_t shape = cache_shape_key(spec, scale);
  const uint64_t key = text::hash::elide_key(shape, 0, mode, 0, span_options(spec), width_px);
  if (auto hit = cached(text, spec, key)) return *hit;

  const std::string_view content = spec.content;
  const auto len = uint32_t(content.size());
  const std::vector<uint32_t> b = boundaries(content, 0, len);
  const auto graphemes = uint32_t(b.size() - 1);

  // Laid out without a width, so that the natural width of the line can be compared with the
  // limit.
  Candidates candidates(text, spec, scale, std::nullopt, 0, true);
  auto cut_for = [&](uint32_t kept) {
    uint32_t head = kept, tail = 0;
    if (mode == 1) {
      // An odd count favours the head: 5 kept graphemes split into 3 and 2. For "ab cd ef" the
      // head "ab " then loses its space, giving cut 2 and resume 6, which leaves "ab" and "ef"
      // around the ellipsis.
      tail = kept / 2;
      head = kept - tail;
    } else if (mode >= 2) {
      head = 0;
      tail = kept;
    }
    while (head > 0 && all_white(content, b[head - 1], b[head])) --head;
    // With no tail this is the index of the closing boundary, so the resume point is the end of
    // the text and nothing follows the ellipsis.
    uint32_t tail_start = graphemes - tail;
    while (tail_start < graphemes && all_white(content, b[tail_start], b[tail_start + 1])) ++tail_start;
    return Elision{b[head], b[tail_start]};
  };
  auto build = [&](uint32_t kept) {
    const Elision e = cut_for(kept);
    return Shortened{candidates.lay_out(e), e};
  };
  auto fits = [&](const sys::paragraph::Layout& l) { return l.full_width() <= width_px + 0.5f; };
  Shortened out = search(graphemes, build, fits);
  store(text, spec, key, shape, out);
  return out;
}

}  // namespace vorn::runtime::text_layout
