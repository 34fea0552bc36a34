#pragma once
// Element flights between commits: the records the runtime keeps beside the motion scene for
// elements that travel from where something else stood on screen to their own layout place.
//
// A matched flight starts an entering element at a departing element's drawn geometry; a
// launched flight starts it with its text where another element's text was drawn. The travel
// itself is the scene's layout travel, whose per-axis progress is the node's "travel" property.
// `Launches` lets the runtime correct a launched flight while the content around it scrolls or
// moves, tell whether a node is flying, how far a flight still leads the node's layout place,
// restart a flight that gets a new target mid-way, and forget flights that are over.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vorn-motion/src/props.h"
#include "vorn-motion/src/scene/layout_anim.h"
#include "vorn-motion/src/value.h"

namespace vorn_motion::scene { class Scene; }

namespace vorn::runtime::flights {

using vorn_motion::props::NodeId;
using vorn_motion::value::Rect;
using vorn_motion::value::Vec2;

// The launched-element list: every node in flight (matched or launched) with the layout
// rectangle it had when its flight started or last restarted; one entry per node.
using LaunchedList = std::vector<std::pair<NodeId, Rect>>;
// The matched-id list: matched id and node of every element of the last applied list that
// carried one, in tree order.
using MatchedIds = std::vector<std::pair<std::shared_ptr<const std::string>, NodeId>>;

// An offset and its rate of change per second.
struct Motion {
  Vec2 offset, velocity;
  // As the scene takes a restarted travel's drawn offset.
  vorn_motion::scene::DrawnOffset drawn() const { return {offset.x, offset.y, velocity.x, velocity.y}; }
  friend bool operator==(const Motion&, const Motion&) = default;
};

// One launched node's flight.
struct Launched {
  NodeId node;
  Vec2 start;                 // reference translation of the take-off (the last landing after a restart)
  double fixed_at = 0;        // scene seconds of the last offset fix
  uint64_t fix_generation = 0;
  Vec2 landing_velocity;      // points per second
  Vec2 carry;                 // displacement carried over from before the last restart
  Vec2 carry_window;          // per axis, the share of the travel over which `carry` fades out
  std::optional<Vec2> landing;  // the last paint translation reported for the node

  // The flight's offset from the landing translation and the velocity of landing + offset;
  // zeros until the paint pass first reports the node.
  Motion blend(const vorn_motion::scene::Scene& scene) const;
};

// A request to launch the element a selector names with its text's origin on a window point
// (points).
struct LaunchRequest {
  std::string selector;
  Vec2 point;
};

class Launches {
 public:
  // Pending launch requests (the text origins): filled by the flight capture, taken whole by the
  // next apply.
  std::vector<LaunchRequest> requests;
  std::vector<Launched> launched;   // at most one per node
  std::vector<NodeId> unclipped;    // matched nodes drawn unclipped, flying without a record

  // The offset a node's flight still leads its layout place, and that offset's own velocity.
  Motion lead(NodeId node, const vorn_motion::scene::Scene& scene) const;
  // The displacement by which the node is carried now: the lead plus what fades of the carry.
  Vec2 carried(NodeId node, const vorn_motion::scene::Scene& scene) const;
  // Readies a flight for a new target: what it still leads moves into the carry, which fades over
  // the rest of the travel. Returns the offset and velocity it had.
  Motion restart(NodeId node, const vorn_motion::scene::Scene& scene);
  // Called by the paint pass with the node's paint translation: the correction to add to it so
  // the take-off point stays where it was while the content around moves.
  Vec2 offset_fix(NodeId node, const vorn_motion::scene::Scene& scene, Vec2 translation, uint64_t generation);
  // Keeps only the records of nodes in the launched-element list.
  void keep(std::span<const std::pair<NodeId, Rect>> list);
  // Whether the node has a launch record or is drawn unclipped.
  bool is_flying(NodeId node) const;
  // Whether the node has a launch record.
  bool is_launched(NodeId node) const;

  // The record of `node`, if any (the first one).
  const Launched* find(NodeId node) const;
  Launched* find(NodeId node);
};

}  // namespace vorn::runtime::flights
