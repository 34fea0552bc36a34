/*
 * Rasterizes closed polygons into 8-bit coverage. fill measures the bounds, moves the points into
 * mask space and calls fill_into, which feeds each edge to an Accumulator and resolves it once all
 * edges are in. The buffer holds changes from one pixel to the next, so edges may arrive in any
 * order and a row means nothing until it is summed.
 */
#include "vorn/src/text/engine/path_fill.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::text::path_fill {

namespace {

// Accumulates the signed area a segment covers in each pixel of each row it crosses; a running
// sum along each row then gives the winding coverage.
class Accumulator {
 public:
  // Two spare cells end each row: an edge clamped to x = w writes cells w and w + 1, which would
  // otherwise spill into the next row. resolve does not read them.
  Accumulator(uint32_t w, uint32_t h) : w_(w), h_(h), acc_(size_t(w + 2) * h, 0.0f) {}

  void line(Point p0, Point p1) {
    // A horizontal edge covers no height and would divide by zero below.
    if (p0.y == p1.y) return;
    float dir = 1;
    if (p0.y > p1.y) {
      std::swap(p0, p1);
      dir = -1;
    }
    float dxdy = (p1.x - p0.x) / (p1.y - p0.y);
    float x = p0.x;
    int y_start = std::max(0, int(std::floor(p0.y)));
    int y_end = std::min(int(h_), int(std::ceil(p1.y)));
    // The part above the mask is skipped, so x moves to where the edge meets y = 0.
    if (p0.y < 0) x -= p0.y * dxdy;
    for (int y = y_start; y < y_end; ++y) {
      float* row = &acc_[size_t(y) * (w_ + 2)];
      float dy = std::min(float(y + 1), p1.y) - std::max(float(y), p0.y);
      float xnext = x + dxdy * dy;
      float d = dy * dir;
      float x0 = std::min(x, xnext), x1 = std::max(x, xnext);
      // An edge left of the mask still counts its full height from column 0 on; dropping it would
      // unbalance the row's sum.
      x0 = std::clamp(x0, 0.0f, float(w_));
      x1 = std::clamp(x1, 0.0f, float(w_));
      float x0floor = std::floor(x0);
      int x0i = int(x0floor);
      float x1ceil = std::ceil(x1);
      int x1i = int(x1ceil);
      if (x1i <= x0i + 1) {
        // The edge stays in one column and its mean x splits the height: from 2.2 to 2.6 with d =
        // 1, pixel 2 gets 0.6 and pixel 3 gets 0.4.
        float xmf = 0.5f * (x0 + x1) - x0floor;
        row[x0i] += d - d * xmf;
        row[x0i + 1] += d * xmf;
      } else {
        // The edge crosses several columns. The cells together add up to d, so pixels further
        // right see the full winding: from x = 0 to 2 with d = 1 they get 0.25, 0.5 and 0.25.
        float s = 1.0f / (x1 - x0);
        float x0f = x0 - x0floor;
        float a0 = 0.5f * s * (1 - x0f) * (1 - x0f);
        float x1f = x1 - x1ceil + 1;
        float am = 0.5f * s * x1f * x1f;
        row[x0i] += d * a0;
        if (x1i == x0i + 2) {
          row[x0i + 1] += d * (1 - a0 - am);
        } else {
          float a1 = s * (1.5f - x0f);
          row[x0i + 1] += d * (a1 - a0);
          for (int xi = x0i + 2; xi < x1i - 1; ++xi) row[xi] += d * s;
          float a2 = a1 + float(x1i - x0i - 3) * s;
          row[x1i - 1] += d * (1 - a2 - am);
        }
        row[x1i] += d * am;
      }
      x = xnext;
    }
  }

  void resolve(Rule rule, std::vector<uint8_t>& out) const {
    out.assign(size_t(w_) * h_, 0);
    for (uint32_t y = 0; y < h_; ++y) {
      float sum = 0;
      const float* row = &acc_[size_t(y) * (w_ + 2)];
      for (uint32_t x = 0; x < w_; ++x) {
        sum += row[x];
        float a = std::abs(sum);
        if (rule == Rule::EvenOdd) {
          // Folds the winding into 0 to 1: 1.25 becomes 0.75, and 2 becomes 0, a hole.
          a = std::fmod(a, 2.0f);
          if (a > 1) a = 2 - a;
        } else {
          a = std::min(a, 1.0f);
        }
        out[size_t(y) * w_ + x] = uint8_t(a * 255 + 0.5f);
      }
    }
  }

 private:
  uint32_t w_, h_;
  std::vector<float> acc_;
};

}  // namespace

void fill_into(const std::vector<std::vector<Point>>& polygons, Rule rule, uint32_t width, uint32_t height,
               std::vector<uint8_t>& coverage) {
  Accumulator acc(width, height);
  for (const auto& poly : polygons) {
    for (size_t i = 0; i < poly.size(); ++i) acc.line(poly[i], poly[(i + 1) % poly.size()]);
  }
  acc.resolve(rule, coverage);
}

Mask fill(const std::vector<std::vector<Point>>& polygons, Rule rule) {
  Mask m;
  float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
  float max_x = -min_x, max_y = -min_x;
  for (const auto& poly : polygons) {
    for (Point p : poly) {
      min_x = std::min(min_x, p.x);
      max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y);
      max_y = std::max(max_y, p.y);
    }
  }
  // With no points the bounds stay inverted, and the empty mask is returned.
  if (!(min_x <= max_x) || !std::isfinite(min_x) || !std::isfinite(max_x) || !std::isfinite(min_y) ||
      !std::isfinite(max_y))
    return m;
  float left = std::floor(min_x), top = std::ceil(max_y);
  // Points from y = -2.3 to 7.5 give top 8 and height 11.
  float w = std::ceil(max_x - left), h = top - std::floor(min_y);
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return m;
  m.left = int32_t(left);
  m.top = int32_t(top);
  m.width = uint32_t(w);
  m.height = uint32_t(h);
  // Into mask space: x from the left edge, y down from the top edge.
  std::vector<std::vector<Point>> moved(polygons.size());
  for (size_t i = 0; i < polygons.size(); ++i) {
    moved[i].reserve(polygons[i].size());
    // Flipping y reverses the winding direction, which does not matter because resolve takes the
    // absolute sum.
    for (Point p : polygons[i]) moved[i].push_back({p.x - left, top - p.y});
  }
  fill_into(moved, rule, m.width, m.height, m.coverage);
  return m;
}

}  // namespace vorn::text::path_fill
