#pragma once
// A test-only recording builder: tracks and snaps written directly, the way a sampler would
// have left them.
#include <string>
#include <vector>

#include "vorn/src/core/motion_rules/check.h"

namespace vorn::motion_gate::testing {

using check::Recording;
using check::Snap;

inline Snap at(float x, float y, float w, float h, float opacity = 1.0f, uint8_t flags = check::SHOWN) {
  Snap s;
  s.rect = {x, y, w, h};
  s.vis = s.rect;
  s.opacity = opacity;
  s.phase = std::numeric_limits<float>::quiet_NaN();
  s.flags = flags;
  return s;
}

struct Builder {
  Recording r;

  explicit Builder(size_t frames, float width = 800, float height = 600, double fps = 60) : r(width, height, fps) {
    r.frames = frames;
    r.wants_frame.assign(frames, false);
    r.commits.assign(frames, {false, 0});
    r.instant.assign(frames, false);
  }

  size_t track(const std::string& path, std::optional<size_t> parent = std::nullopt) {
    const size_t t = r.track_named(path, parent);
    r.tracks[t].parent = parent;
    return t;
  }
  void snap(size_t t, size_t frame, const Snap& s) {
    r.tracks[t].snaps.emplace_back(frame, s);
    r.tracks[t].paints.emplace_back();
  }
  // Snaps on consecutive frames from `first`, one per value of `xs` on the x edge.
  void xs(size_t t, size_t first, const std::vector<float>& xs, float y = 50, float w = 100, float h = 40) {
    for (size_t i = 0; i < xs.size(); ++i) snap(t, first + i, at(xs[i], y, w, h));
  }
  void paint(size_t t, size_t snap_index, const check::paint::Paint& p) { r.tracks[t].paints[snap_index] = p; }

  // Each finding as "rule@frame element: message".
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& f : check::check(r)) out.push_back(std::string(f.rule) + "@" + std::to_string(f.frame) + " " + f.element + ": " + f.message);
    return out;
  }
};

}  // namespace vorn::motion_gate::testing
