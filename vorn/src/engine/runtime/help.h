#pragma once
// Help tags (tool-tips): the short help text an element or an inline link carries. In drawn mode
// the paint pass picks one owner under the pointer, waits the help delay and draws the tag; in
// native mode it hands the visible pieces of every help region to the system's tool tips.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vorn-motion/src/props.h"

namespace vorn::runtime::help {

using Rect = std::array<float, 4>;  // left, top, right, bottom

// Seconds the pointer rests on an owner before its tag shows.
constexpr double kDelay = 0.5;

enum class Kind : uint8_t { Node = 0, Link = 1 };

// One help region of the frame, registered with the node's hit boxes.
struct Region {
  Rect rect{};  // window points
  vorn_motion::props::NodeId node{};
  size_t hit_index = 0;  // the number of hit boxes drawn before it
  Kind kind = Kind::Node;
  uint32_t link = 0;
};

struct Owner {
  Kind kind = Kind::Node;
  uint32_t link = 0;  // link help only
  std::string path;   // the owner node's key path
  double since = 0;   // when this owner was first chosen

  // Node helps by key path; link helps by key path and link index.
  bool same(const Owner& other) const {
    return kind == other.kind && path == other.path && (kind == Kind::Node || link == other.link);
  }
};

struct Shown {
  std::string text;
  float x = 0, y = 0, width = 0, height = 0;  // window points, top left
};

struct NativeTip {
  Rect rect{};
  std::string text;
};

struct HelpState {
  std::optional<double> armed;  // when the wanted help falls due, once a wake was asked for it
  std::optional<Owner> owner;
  std::vector<Region> regions;
  std::vector<NativeTip> native;
  std::optional<Shown> shown;
  bool dismissed = false;
  bool native_mode = false;
};

// Up to four non-empty pieces of `piece` outside `cut`: the band above, the band below, then
// the parts left and right between them. A piece `cut` does not overlap stays whole.
std::vector<Rect> subtract(const Rect& piece, const Rect& cut);

// What the drawn mode does this frame once the wanted owner is known.
struct Step {
  std::optional<double> wake;  // ask the runtime to wake at this time
  bool draw = false;           // the owner's tag is due: draw it
};
// Moves the owner on to `wanted` (none: no help under the pointer) and says whether to wait or
// draw. Clears `shown`.
Step advance(HelpState& state, std::optional<Owner> wanted, double now);

// A hit box as the help search sees it.
struct Hit {
  vorn_motion::props::NodeId node{};
  Rect rect{};
};

// The wanted owner's region under the pointer: only the top-most region containing the point is
// considered, and it loses to a later hit box over the point unless that box belongs to the
// region's node or a descendant (`related(hit node, region node)`); `usable(region)` checks the
// node is live, shown and reachable. None: no help under the pointer.
std::optional<size_t> region_under(const std::vector<Region>& regions, std::span<const Hit> hits,
                                   std::array<float, 2> point,
                                   const std::function<bool(const Region&)>& usable,
                                   const std::function<bool(vorn_motion::props::NodeId hit,
                                                            vorn_motion::props::NodeId owner)>& related);

// Where the tag goes, in window points.
struct Placement {
  float x = 0, y = 0, width = 0, height = 0;
};
// `anchor` left, top, right, bottom; `text` the laid-out text's size rounded up to points.
Placement place(const Rect& anchor, std::array<float, 2> text, std::array<float, 2> window, bool prefer_above);

}  // namespace vorn::runtime::help
