/*
 * Collects a recording frame by frame and looks up what a track held at a given frame. Each
 * sampling call claims the next frame number and appends to each track at most one snap, which
 * keeps snaps sorted for the binary search. Tracks are found by name and referred to by index,
 * because appending a track can move the others in memory. Inputs are stamped with the frame about
 * to be sampled, while a grid or tooltip belongs to the frame just sampled and must be added after
 * it.
 */
#include "vorn/src/core/motion_rules/recording.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace vorn::motion_gate::check {

std::optional<size_t> Track::index_at(size_t frame) const {
  auto it = std::lower_bound(snaps.begin(), snaps.end(), frame,
                             [](const std::pair<size_t, Snap>& s, size_t f) { return s.first < f; });
  if (it == snaps.end() || it->first != frame) return std::nullopt;
  return size_t(it - snaps.begin());
}

// The pointer leads into `snaps`, so sampling another frame may invalidate it.
const Snap* Track::at(size_t frame) const {
  const auto i = index_at(frame);
  return i ? &snaps[*i].second : nullptr;
}

const paint::Paint* Track::paint_at(size_t frame) const {
  const auto i = index_at(frame);
  // `paints` can be shorter than `snaps`, because frames sampled without a paint map add nothing
  // to it.
  if (!i || *i >= paints.size() || !paints[*i]) return nullptr;
  return &*paints[*i];
}

Recording::Recording(float width, float height, double fps) : width(width), height(height), fps(fps) {}

void Recording::input(std::string label) { inputs.emplace_back(frames, std::move(label)); }

void Recording::commit(bool scrolling, uint16_t reasons) {
  // Keeps the low four reason bits; bit 9 goes to `instant`, which gets one entry per commit so
  // that both lists share an index.
  commits.emplace_back(scrolling, uint16_t(reasons & 0xF));
  instant.push_back((reasons & (1u << 9)) != 0);
}

namespace {
template <class T>
void pad_to_frame(std::vector<T>& list, size_t frames) {
  // Fills skipped frames with empty entries and also drops an earlier entry for the current frame,
  // so the last call wins: after 5 frames the list is set to 4 and the new entry lands at index 4.
  list.resize(frames == 0 ? 0 : frames - 1);
}
}  // namespace

void Recording::grid(GridRef g) {
  pad_to_frame(grids, frames);
  grids.push_back(std::move(g));
}

void Recording::tooltip(std::optional<Rect> rect) {
  pad_to_frame(tooltips, frames);
  tooltips.push_back(rect);
}

size_t Recording::track_named(const std::string& name, std::optional<size_t> parent) {
  // A new name gets the index its track is about to take. For a known name nothing changes here,
  // not even the parent.
  auto [it, fresh] = by_name.try_emplace(name, tracks.size());
  if (fresh) {
    Track t;
    t.parent = parent;
    t.path = name;
    tracks.push_back(std::move(t));
  }
  return it->second;
}

void Recording::sample_with(std::span<const SampledElement> elements, const PaintMap* paint_map) {
  // Without a map no paint entries are made; with one, an element not found in it still gets an
  // empty entry.
  if (!paint_map) return sample_painted(elements, std::nullopt);
  std::vector<const paint::Paint*> paints(elements.size(), nullptr);
  for (size_t i = 0; i < elements.size(); ++i) {
    const auto it = paint_map->find({elements[i].path, elements[i].leaving});
    if (it != paint_map->end()) paints[i] = &it->second;
  }
  sample_painted(elements, paints);
}

void Recording::sample_painted(std::span<const SampledElement> elements,
                               std::optional<std::span<const paint::Paint* const>> paints) {
  // Counted even when there are no elements, so an empty frame shows up as a gap in every track.
  const size_t f = frames++;
  if (elements.empty()) return;
  // The live paths matter only to a leaving element: most frames have none.
  const bool any_leaving = std::any_of(elements.begin(), elements.end(), [](const SampledElement& e) { return e.leaving; });
  std::unordered_set<std::string_view> live;
  if (any_leaving) {
    for (const SampledElement& e : elements) {
      if (!e.leaving) live.insert(e.path);
    }
  }
  // Children follow their parents, so walking backwards marks a parent showing once any of its
  // descendants shows.
  std::vector<char> has_children(elements.size(), 0), shown(elements.size(), 0);
  for (const SampledElement& e : elements) {
    if (e.parent && *e.parent < elements.size()) has_children[*e.parent] = 1;
  }
  for (size_t i = elements.size(); i-- > 0;) {
    const SampledElement& e = elements[i];
    // A container with neither fill nor text does not count by itself, only through a descendant
    // that shows; a leaf needs nothing but opacity.
    const bool by_itself = e.opacity > 0.02f && (e.fill_alpha > 0.01f || (e.text && !e.text->empty()) || !has_children[i]);
    if (by_itself) shown[i] = 1;
    if (shown[i] && e.parent && *e.parent < elements.size()) shown[*e.parent] = 1;
  }
  std::vector<std::optional<size_t>> track_of(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    const SampledElement& e = elements[i];
    // A leaving element whose path is also live gets its own track; otherwise the two would
    // compete for one snap.
    const bool renamed = e.leaving && live.contains(e.path);
    std::optional<size_t> parent_track;
    if (e.parent && *e.parent < i) parent_track = track_of[*e.parent];
    const size_t t = track_named(renamed ? e.path + " (leaving)" : e.path, parent_track);
    track_of[i] = t;
    Track& track = tracks[t];
    const uint8_t flags = uint8_t((e.flags & 0x3F) | (shown[i] ? SHOWN : 0));
    // The first element with a given path wins the frame. `track_of` is already set, so children
    // of the skipped one still find their parent.
    if (!track.snaps.empty() && track.snaps.back().first == f) continue;
    if (parent_track) track.parent = parent_track;
    static const std::string kNoText;
    const std::string& text = e.text ? *e.text : kNoText;
    if (!track.first_text && !text.empty()) track.first_text = text;
    // Only changes are stored. `texts` ignores empty text and so keeps the last words, while
    // `values`, for focusable elements other than links, also records being emptied.
    if (!e.focusable || e.role == "link") {
      if (!text.empty() && (track.texts.empty() || track.texts.back().second != text)) track.texts.emplace_back(f, text);
    } else if (track.values.empty() ? !text.empty() : track.values.back().second != text) {
      track.values.emplace_back(f, text);
    }
    Snap s;
    s.rect = e.rect;
    s.vis = e.visible;
    s.offset = e.offset;
    s.opacity = e.opacity;
    s.scale = e.scale;
    // NaN stands for no loop phase; it compares unequal even to itself, so test it with isnan.
    s.phase = e.loop_phase ? float(*e.loop_phase) : std::numeric_limits<float>::quiet_NaN();
    s.flags = flags;
    track.snaps.emplace_back(f, s);
    if (paints) {
      // Keeps paints at the same index as snaps: if three frames came without paints, the fourth
      // pads to 3 and lands at index 3.
      track.paints.resize(track.snaps.size() - 1);
      const paint::Paint* p = i < paints->size() ? (*paints)[i] : nullptr;
      track.paints.push_back(p ? std::optional<paint::Paint>(*p) : std::nullopt);
    }
  }
}

}  // namespace vorn::motion_gate::check
