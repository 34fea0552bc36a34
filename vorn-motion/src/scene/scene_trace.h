#pragma once
// What the scene hands to an attached motion trace. The trace itself (its line format, names and
// channels) lives with the tooling; the scene only feeds it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "vorn-motion/src/scene/presented.h"
#include "vorn-motion/src/store/store.h"

namespace vorn_motion::scene {

// An animation started since the last frame: its node, its motion-kind bits and its length.
struct Intent {
  NodeId node;
  uint32_t bits = 0;
  float seconds = 0;
  friend bool operator==(const Intent&, const Intent&) = default;
};

class SceneTrace {
 public:
  virtual ~SceneTrace() = default;
  // One frame's presented records, newly removed ids, store events, store clock and intents.
  virtual void frame(std::span<const Presented> presented, std::span<const NodeId> removed,
                     std::span<const store::MotionEvent> events, double time, std::span<const Intent> intents) = 0;
  // Records (or with none, forgets) a node's name; names are static texts. True when it changed.
  virtual bool name(NodeId node, std::optional<std::string_view> name) = 0;
  // Records (or forgets) a node's namespace (class, host). True when it changed.
  virtual bool set_namespace(NodeId node, std::optional<std::pair<std::string_view, std::string_view>> ns) = 0;
  // A free-form event, written with the next frame.
  virtual void event(std::string text) { (void)text; }
  // A sample of a named value channel ("level", "phase" or "position").
  virtual void channel(std::string_view name, std::string_view kind, float value) {
    (void)name, (void)kind, (void)value;
  }
};

}  // namespace vorn_motion::scene
