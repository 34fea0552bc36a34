/*
 * Turns a list of spans that may overlap into disjoint pieces in text order by sweeping over the
 * sorted range ends. Each stretch between two neighbouring ends gets one merged style, built in
 * list order from the spans that cover it, so a later entry overrides an earlier one. Neighbouring
 * pieces that same_style finds equal are joined again.
 */
#include "vorn/src/core/text_span/span.h"

#include <algorithm>

namespace vorn::text::span {
namespace {

template <class T>
bool same_optional(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a.has_value() || *a == *b;
}

bool already_flat(const std::vector<Span>& spans) {
  for (size_t i = 0; i + 1 < spans.size(); ++i) {
    if (spans[i].empty() || spans[i].end > spans[i + 1].start) return false;
  }
  return true;
}

}  // namespace

bool Span::same_style(const Span& o) const {
  return same_optional(weight, o.weight) && same_optional(size, o.size) && same_optional(color, o.color) &&
         same_optional(highlight, o.highlight) && highlight_pad == o.highlight_pad &&
         same_optional(underline, o.underline) && mono == o.mono && italic == o.italic;
}

std::vector<Span> flatten_spans(const std::vector<Span>& spans) {
  if (spans.size() < 2 || already_flat(spans)) return spans;

  std::vector<uint32_t> bounds;
  std::vector<size_t> candidates;
  bounds.reserve(spans.size() * 2);
  for (size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].empty()) continue;
    bounds.push_back(spans[i].start);
    bounds.push_back(spans[i].end);
    candidates.push_back(i);
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](size_t a, size_t b) { return spans[a].start < spans[b].start; });

  std::vector<Span> out;
  std::vector<size_t> active;  // span indices, ascending
  size_t next_candidate = 0;
  for (size_t b = 0; b + 1 < bounds.size(); ++b) {
    uint32_t lo = bounds[b], hi = bounds[b + 1];
    std::erase_if(active, [&](size_t i) { return spans[i].end <= lo; });
    while (next_candidate < candidates.size() && spans[candidates[next_candidate]].start <= lo) {
      // Spans arrive by start but are stored by list index, because the merge below lets the last
      // one win. With span 0 at 4–8 and span 1 at 0–6, span 0 enters second yet is placed first,
      // so span 1 still decides 4–6.
      size_t i = candidates[next_candidate++];
      active.insert(std::lower_bound(active.begin(), active.end(), i), i);
    }
    if (active.empty()) continue;

    Span merged;
    merged.start = lo;
    merged.end = hi;
    for (size_t i : active) {
      const Span& s = spans[i];
      if (s.weight) merged.weight = s.weight;
      if (s.size) merged.size = s.size;
      if (s.color) merged.color = s.color;
      if (s.underline) merged.underline = s.underline;
      if (s.highlight) {
        merged.highlight = s.highlight;
        merged.highlight_pad = s.highlight_pad;
      }
      // A covering span can switch these flags on, but a later one cannot switch them off.
      merged.mono = merged.mono || s.mono;
      merged.italic = merged.italic || s.italic;
    }
    // A gap in coverage keeps equal styles apart, since the previous piece then ends before lo.
    if (!out.empty() && out.back().end == lo && out.back().same_style(merged)) {
      out.back().end = hi;
    } else {
      out.push_back(merged);
    }
  }
  return out;
}

}  // namespace vorn::text::span
