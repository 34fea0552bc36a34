/*
 * Finds what a variable font's hidden axes should be at a given weight by treating its named
 * instances as samples along the weight axis. Usable instances become candidates, are sorted and
 * reduced to one per weight, and the requested weight is then clamped to the ends or interpolated
 * between its two neighbours. The result is empty when the font has no weight axis, no hidden axis
 * or no usable instance.
 */
#include "vorn/src/text/engine/hidden_axes.h"

#include <algorithm>
#include <cmath>

#include "sys/font_collection/font_tables.h"

namespace vorn::text::hidden_axes {

namespace fc = sys::font_collection;

std::vector<sys::paragraph::Variation> hidden_axes(const fc::Face& face, float weight) {
  auto fvar = fc::read_fvar(face.table(fc::tag("fvar")));
  if (!fvar) return {};
  const uint32_t wght = fc::tag("wght");
  const auto& axes = fvar->axes;
  std::optional<size_t> weight_axis;
  std::vector<size_t> hidden;
  for (size_t a = 0; a < axes.size(); ++a) {
    if (axes[a].tag == wght) {
      // The first weight axis wins, and a weight axis never counts as hidden, even if flagged so.
      if (!weight_axis) weight_axis = a;
    } else if (axes[a].hidden) {
      hidden.push_back(a);
    }
  }
  if (!weight_axis || hidden.empty()) return {};

  struct Candidate {
    float weight;
    std::vector<float> values;
    float distance;
  };
  auto make = [&](const std::vector<float>& coords) {
    Candidate c{coords[*weight_axis], {}, 0};
    for (size_t a : hidden) {
      c.values.push_back(coords[a]);
      c.distance += std::fabs(coords[a] - axes[a].default_value);
    }
    return c;
  };
  std::vector<Candidate> candidates;
  std::vector<const std::vector<float>*> kept;
  for (const auto& inst : fvar->instances) {
    // Later code indexes an instance by axis number, so one with a different coordinate count is
    // dropped.
    if (inst.size() == axes.size()) kept.push_back(&inst);
  }
  for (const auto* inst : kept) {
    bool at_defaults = true;
    for (size_t a = 0; a < axes.size(); ++a) {
      // A visible axis away from its default, such as a narrow width, would bring in hidden values
      // meant for another design.
      if (a == *weight_axis || axes[a].hidden) continue;
      if (std::fabs((*inst)[a] - axes[a].default_value) > 0.001f) at_defaults = false;
    }
    if (at_defaults) candidates.push_back(make(*inst));
  }
  if (candidates.empty()) {
    for (const auto* inst : kept) candidates.push_back(make(*inst));
  }
  if (candidates.empty()) return {};
  // A total order keeps the sort valid even if a font supplies NaN coordinates.
  auto total = [](float a, float b) { return std::strong_order(a, b) < 0; };
  std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& x, const Candidate& y) {
    if (std::strong_order(x.weight, y.weight) != 0) return total(x.weight, y.weight);
    return total(x.distance, y.distance);
  });
  std::vector<Candidate> unique;
  for (auto& c : candidates) {
    // Within one weight the candidate nearest the defaults sorts first, so it is the one kept.
    if (unique.empty() || std::strong_order(unique.back().weight, c.weight) != 0) unique.push_back(std::move(c));
  }

  std::vector<float> values;
  if (weight <= unique.front().weight) {
    values = unique.front().values;
  } else if (weight >= unique.back().weight) {
    values = unique.back().values;
  } else {
    size_t j = 0;
    while (unique[j].weight < weight) ++j;
    const Candidate& lo = unique[j - 1];
    const Candidate& hi = unique[j];
    // Weight 500 between samples at 400 and 700 gives t = 1/3, so a hidden value running from 10
    // to 40 becomes 20.
    float t = (weight - lo.weight) / (hi.weight - lo.weight);
    size_t n = std::min(lo.values.size(), hi.values.size());
    for (size_t k = 0; k < n; ++k) values.push_back(lo.values[k] + (hi.values[k] - lo.values[k]) * t);
  }
  std::vector<sys::paragraph::Variation> out;
  for (size_t k = 0; k < values.size() && k < hidden.size(); ++k) {
    const fc::Axis& axis = axes[hidden[k]];
    if (std::fabs(values[k] - axis.default_value) >= 0.001f) out.push_back({axis.tag, values[k]});
  }
  return out;
}

}  // namespace vorn::text::hidden_axes
