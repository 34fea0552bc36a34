/*
 * Turns a paragraph layout into byte lengths, offsets and widths per character, and maps between
 * byte offsets and characters on the result. Layout measures are divided by the scale as lines are
 * built, and the tail of the list can then be folded into one entry. Both mappings add up the
 * uncapped lengths from a line's start, so code that builds or merges lines has to keep those
 * lengths in step with the byte range.
 */
#include "vorn/src/engine/runtime/a11y/a11y_text.h"

#include <algorithm>

#include "sys/paragraph/layout.h"

namespace vorn::runtime::a11y_text {

namespace {

// Clamps before narrowing: 300 becomes 255, where a bare cast would wrap to 44.
uint8_t capped_length(uint32_t n) { return uint8_t(std::min<uint32_t>(n, 255)); }

// Needs a line that already has a character, as back() on an empty vector is undefined. The capped
// entry is remade from the uncapped sum: 250 grown by 10 gives 260 and 255.
void grow_last(Line& line, uint32_t bytes) {
  line.byte_lengths.back() += bytes;
  line.lengths.back() = capped_length(line.byte_lengths.back());
}

}  // namespace

std::vector<Line> lines(const sys::paragraph::Layout& layout, std::string_view text, std::array<float, 2> origin,
                        float scale) {
  std::vector<Line> out;
  const auto clusters = layout.clusters();
  for (const sys::paragraph::Line& laid : layout.lines()) {
    // One line that ends past the text ends the loop, so no later line is returned either.
    if (laid.end > text.size()) break;
    Line line;
    line.start = laid.start;
    line.end = laid.end;
    float pen = laid.x;
    uint32_t cursor = laid.start;
    uint32_t leading = 0;  // bytes before the line's first character
    for (const sys::paragraph::LineRun& run : laid.runs) {
      for (uint32_t c = run.cluster_start; c < run.cluster_end && c < clusters.size(); ++c) {
        const sys::paragraph::Cluster& cl = clusters[c];
        // Bytes left uncovered by a skipped cluster show up as a gap before the next accepted one,
        // or at the line's end.
        if (cl.box >= 0 || cl.start < cursor || cl.end > laid.end || cl.end <= cl.start) continue;
        if (cl.start > cursor) {
          if (line.byte_lengths.empty()) leading += cl.start - cursor;
          else grow_last(line, cl.start - cursor);
        }
        const size_t count = line.byte_lengths.size();
        if (cl.break_before && count >= 1 && count <= 255) line.word_starts.push_back(uint8_t(count));
        // For a line starting at 10 whose first cluster spans 12 to 13, leading is 2 and the first
        // character takes 3 bytes.
        const uint32_t length = cl.end - cl.start + (count == 0 ? leading : 0);
        line.byte_lengths.push_back(length);
        line.lengths.push_back(capped_length(length));
        line.positions.push_back((pen - laid.x) / scale);
        line.widths.push_back(cl.advance / scale);
        pen += cl.advance;
        cursor = cl.end;
      }
    }
    if (line.byte_lengths.empty()) {
      // Bytes without a usable cluster become one character of zero width; a line without bytes
      // gets no character.
      if (laid.end > laid.start) {
        line.byte_lengths.push_back(laid.end - laid.start);
        line.lengths.push_back(capped_length(laid.end - laid.start));
        line.positions.push_back(0);
        line.widths.push_back(0);
      }
    } else if (laid.end > cursor) {
      grow_last(line, laid.end - cursor);
    }
    std::erase_if(line.word_starts, [&](uint8_t w) { return w >= line.byte_lengths.size(); });
    line.rect = {origin[0] + laid.x / scale, origin[1] + laid.top / scale, (pen - laid.x) / scale,
                 (laid.bottom - laid.top) / scale};
    out.push_back(std::move(line));
  }
  return out;
}

void fold_lines(std::vector<Line>& all, size_t first) {
  if (all.size() <= first + 1) return;
  Line& into = all[first];
  float right = into.rect[0] + into.rect[2], bottom = into.rect[1] + into.rect[3];
  for (size_t i = first + 1; i < all.size(); ++i) {
    Line& from = all[i];
    const float shift = from.rect[0] - into.rect[0];
    for (const uint8_t w : from.word_starts) {
      // Counts from the characters merged so far, so it must run before the lengths are appended
      // below: index 3 after 10 characters becomes 13. Indexes above 255 are dropped.
      const size_t at = into.byte_lengths.size() + w;
      if (at <= 255) into.word_starts.push_back(uint8_t(at));
    }
    into.lengths.insert(into.lengths.end(), from.lengths.begin(), from.lengths.end());
    into.byte_lengths.insert(into.byte_lengths.end(), from.byte_lengths.begin(), from.byte_lengths.end());
    for (const float p : from.positions) into.positions.push_back(p + shift);
    into.widths.insert(into.widths.end(), from.widths.begin(), from.widths.end());
    into.end = from.end;
    into.rect[0] = std::min(into.rect[0], from.rect[0]);
    right = std::max(right, from.rect[0] + from.rect[2]);
    bottom = std::max(bottom, from.rect[1] + from.rect[3]);
  }
  into.rect[2] = right - into.rect[0];
  into.rect[3] = bottom - into.rect[1];
  all.resize(first + 1);
}

// With start 5, end 10 and byte lengths 1, 3, 1, character 2 is at 5 + 1 + 3 = 9, and character 3
// or more gives 10.
std::optional<uint32_t> byte_at(std::span<const Line> all, size_t line, size_t character) {
  if (line >= all.size()) return std::nullopt;
  const Line& l = all[line];
  uint32_t at = l.start;
  const size_t n = std::min(character, l.byte_lengths.size());
  for (size_t k = 0; k < n; ++k) at += l.byte_lengths[k];
  return n == l.byte_lengths.size() ? l.end : at;
}

std::optional<std::pair<size_t, size_t>> position(std::span<const Line> all, uint64_t byte) {
  if (all.empty()) return std::nullopt;
  size_t line = all.size() - 1;
  for (size_t i = 0; i < all.size(); ++i) {
    // Ends are exclusive, so a byte equal to one line's end moves on to the next line; a byte past
    // them all keeps the last line.
    if (all[i].end > byte) {
      line = i;
      break;
    }
  }
  const Line& l = all[line];
  uint64_t end = l.start;
  for (size_t k = 0; k < l.byte_lengths.size(); ++k) {
    end += l.byte_lengths[k];
    if (end > byte) return std::pair{line, k};
  }
  return std::pair{line, l.byte_lengths.size()};
}

}  // namespace vorn::runtime::a11y_text
