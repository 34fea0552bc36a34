#pragma once
// The recording of a sampled run: one track per named element with its snaps, paints and texts
// frame by frame, and the per-frame records of commits, wakes, window pictures and help tags.
// Every rule of the gate reads it; only the sampler writes it.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorn/src/core/motion_rules/paint.h"

namespace vorn::motion_gate::check {

namespace raster { struct Grid; }
using GridRef = std::shared_ptr<const raster::Grid>;

// Snap flag bits.
inline constexpr uint8_t EXITING = 1, SCROLLING = 2, GROWING = 4, INTENT = 8, BARE_LIST = 16, TEXT = 32,
                         SHOWN = 128;

using Rect = std::array<float, 4>;  // x, y, width, height in window points

// One element in one frame.
struct Snap {
  Rect rect{};
  Rect vis{};  // the part of rect inside the element's clip
  std::array<float, 2> offset{};  // summed content offset of the scroll viewports around it
  float opacity = 1;
  float scale = 1;
  float phase = 0;  // loop phase; NaN when no loop runs
  uint8_t flags = 0;
};

using Entries = std::vector<std::pair<size_t, std::string>>;  // (frame, text)

struct Track {
  std::optional<size_t> parent;
  std::string path;
  std::vector<std::pair<size_t, Snap>> snaps;  // increasing frames, at most one per frame
  Entries texts;
  Entries values;
  std::vector<std::optional<paint::Paint>> paints;  // parallel to snaps
  std::optional<std::string> first_text;

  // The snap of exactly `frame`, found by halving; null when the element was absent.
  const Snap* at(size_t frame) const;
  // Its index in `snaps`, or none.
  std::optional<size_t> index_at(size_t frame) const;
  // The paint belonging to the snap of `frame`, or null.
  const paint::Paint* paint_at(size_t frame) const;
};

// What the sampler hands `sample_with` for one element, in document order; the runtime's element
// listing is mapped to this with parents as positions in the same list.
struct SampledElement {
  std::string path;
  std::optional<size_t> parent;  // position of the parent in the list
  bool leaving = false;
  Rect rect{};
  Rect visible{};
  std::array<float, 2> offset{};
  float opacity = 1;
  float scale = 1;
  float fill_alpha = 0;
  std::optional<std::string> text;
  bool focusable = false;
  std::string role;
  std::optional<double> loop_phase;
  uint8_t flags = 0;  // EXITING to TEXT; SHOWN is worked out while sampling
};

using PaintMap = std::map<std::pair<std::string, bool>, paint::Paint>;

struct Recording {
  std::optional<size_t> motion_end;
  std::vector<Track> tracks;
  std::vector<std::pair<size_t, std::string>> inputs;  // (frame count when recorded, label)
  std::vector<size_t> loads;
  std::vector<bool> wants_frame;
  std::vector<std::pair<bool, uint16_t>> commits;  // (a scroll was in motion, reason bits 0 to 3)
  std::vector<bool> instant;
  std::vector<GridRef> grids;
  std::vector<std::optional<Rect>> tooltips;
  std::unordered_map<std::string, size_t> by_name;
  float width = 0, height = 0;
  double fps = 60;
  size_t frames = 0;
  size_t warmup = 0;
  bool count_numbers = false;

  Recording(float width, float height, double fps);

  void input(std::string label);
  // Appends the frame's commit record: the reason bits 0 to 3 and bit 9 ("instant").
  void commit(bool scrolling, uint16_t reasons);
  // Counts a frame and appends one snap per element (the first element under a name wins).
  void sample_with(std::span<const SampledElement> elements, const PaintMap* paints);
  // The same with each element's paint given, parallel to `elements` (null for none); without
  // the list no paints are sampled.
  void sample_painted(std::span<const SampledElement> elements,
                      std::optional<std::span<const paint::Paint* const>> paints);
  // Brings `grids` to the index of the frame last counted and appends `grid`.
  void grid(GridRef grid);
  // Brings `tooltips` to the index of the frame last counted and appends `rect`.
  void tooltip(std::optional<Rect> rect);
  // The track named `name`, appended when new.
  size_t track_named(const std::string& name, std::optional<size_t> parent);
};

}  // namespace vorn::motion_gate::check
