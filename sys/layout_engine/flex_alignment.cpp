/*
 * Turns alignment keywords into numbers that place flex lines and items. The two fraction
 * functions give the share of free space that goes before a box, and `distribute` builds on
 * `content_fraction` to give a lead-in and an extra gap. `stretch_lines` changes `Line::cross`,
 * which `place_lines` reads to write `offset_cross`, so stretching has to come first.
 */
#include "sys/layout_engine/flex_alignment.h"

namespace layout_engine::flex {

// Where an alignment puts a box in free space: 0 start, 0.5 centre, 1 end (logical).
double content_fraction(ContentKeyword k, bool reversed) {
  // `reversed` swaps only Start and End; the flex-relative keywords and Center keep their
  // fraction.
  switch (k) {
    case ContentKeyword::End: return reversed ? 0.0 : 1.0;
    case ContentKeyword::Start: return reversed ? 1.0 : 0.0;
    case ContentKeyword::FlexEnd: return 1.0;
    case ContentKeyword::Center: return 0.5;
    default: return 0.0;
  }
}


// Free space spread by a content-distribution keyword over `count` boxes. Overflowing "safe"
// alignments, and the centred fallbacks of space-around and space-evenly, align to the start.
Distribution distribute(ContentAlign a, double free, size_t count, bool reversed) {
  Distribution d;
  ContentKeyword k = a.keyword;
  bool spaced = k == ContentKeyword::SpaceAround || k == ContentKeyword::SpaceEvenly;
  if (free < 0.0 && (a.safety == Safety::Safe || spaced)) {
    // With `free` at -30 this gives 0, or -30 when reversed, where the start is at fraction 1.
    d.initial = free * content_fraction(ContentKeyword::Start, reversed);
    return d;
  }
  switch (k) {
    case ContentKeyword::SpaceBetween:
      // A single box would divide by zero; 90 over 4 boxes adds 30 between neighbours.
      if (free > 0.0 && count > 1) d.between = free / static_cast<double>(count - 1);
      return d;
    case ContentKeyword::SpaceAround:
      if (count > 0) {
        d.between = free / static_cast<double>(count);
        d.initial = d.between / 2.0;
      }
      return d;
    case ContentKeyword::SpaceEvenly:
      d.between = free / static_cast<double>(count + 1);
      d.initial = d.between;
      return d;
    default:
      // Negative space passes through here too: -30 centred starts at -15, overflowing both sides
      // equally.
      d.initial = free * content_fraction(k, reversed);
      return d;
  }
}

double item_fraction(AlignKeyword k, bool reversed) {
  switch (k) {
    case AlignKeyword::End:
    case AlignKeyword::SelfEnd: return reversed ? 0.0 : 1.0;
    case AlignKeyword::Start:
    case AlignKeyword::SelfStart: return reversed ? 1.0 : 0.0;
    case AlignKeyword::FlexEnd: return 1.0;
    case AlignKeyword::Center: return 0.5;
    default: return 0.0;
  }
}

bool stretches(const Item& it, const Axes& ax) {
  AlignKeyword k = it.align().keyword;
  if (k != AlignKeyword::Stretch && k != AlignKeyword::Normal) return false;
  const Dim& cross = ax.row ? it.style().height : it.style().width;
  if (!cross.is_auto()) return false;
  return ax.cross_start(it.margin()) && ax.cross_end(it.margin());
}


double stretch_lines(std::span<Line> lines, ContentAlign align_content, bool single_line, double cross_size,
                    double gap_cross) {
  // The empty check matters because `size() - 1` is unsigned and would wrap.
  double gaps = lines.empty() ? 0.0 : gap_cross * static_cast<double>(lines.size() - 1);
  double total = gaps;
  for (const Line& line : lines) total += line.cross;
  bool stretch = align_content.keyword == ContentKeyword::Normal || align_content.keyword == ContentKeyword::Stretch;
  if (single_line || !stretch) return total;
  double extra = cross_size - total;
  if (extra > 0.0 && !lines.empty())
    for (Line& line : lines) line.cross += extra / static_cast<double>(lines.size());
  // Summed again because the lines may have grown: crosses 20 and 30 with gap 10 in 100 leave 40
  // spare, giving 40 and 50.
  total = gaps;
  for (const Line& line : lines) total += line.cross;
  return total;
}

void place_lines(std::span<Line> lines, ContentAlign align_content, bool single_line, double free, double start,
                 double gap_cross, bool reversed) {
  Distribution d;
  // A single line keeps the zero distribution, so it sits at `start` whatever the keyword.
  if (!single_line) d = distribute(align_content, free, lines.size(), reversed);
  double cursor = start + d.initial;
  for (Line& line : lines) {
    line.offset_cross = cursor;
    cursor += line.cross + gap_cross + d.between;
  }
}

}  // namespace layout_engine::flex
