#pragma once
// Anti-aliased coverage fill of line segments by exact signed-area accumulation. Points are in
// pixels with y pointing up; the mask covers their bounding box widened to whole pixels and its
// rows run from the top down.
#include <cstdint>
#include <vector>

namespace vorn::text::path_fill {

struct Point {
  float x = 0, y = 0;
};

struct Mask {
  int32_t left = 0, top = 0;     // top: height of the mask's top edge above the baseline
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> coverage;  // width x height, rows from the top
};

enum class Rule : uint8_t { NonZero, EvenOdd };

// Polygons as closed point lists (the last point joins the first).
Mask fill(const std::vector<std::vector<Point>>& polygons, Rule rule = Rule::NonZero);

// Fills into a caller-sized mask whose top-left pixel corner is at (0, 0), y pointing down.
void fill_into(const std::vector<std::vector<Point>>& polygons, Rule rule, uint32_t width, uint32_t height,
               std::vector<uint8_t>& coverage);

}  // namespace vorn::text::path_fill
