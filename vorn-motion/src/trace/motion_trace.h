#pragma once
// A motion trace writes, as one JSON object per line, what a motion scene presented on each
// frame: which nodes appeared and under which names, how their geometry and opacity changed,
// which animations started, finished or settled, which nodes went away, free-form events and
// named value channels. Only what changed is written.
//
// Output goes to the byte sink given at creation. The first write error is kept and printed
// once; the trace then stops writing, and `failed` tells the run that its trace is cut short.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/scene/scene_trace.h"
#include "vorn-motion/src/trace/channels.h"
#include "vorn-motion/src/trace/sink.h"

namespace vorn_motion::trace {

using scene::NodeId;

class MotionTrace final : public scene::SceneTrace {
 public:
  using Namespace = std::pair<std::string_view, std::string_view>;  // (class, host), static texts

  // `fps` sets the frame count of each line, `sc` is written on every line, and the defaults
  // stand in for nodes without a namespace.
  MotionTrace(std::unique_ptr<ByteSink> out, double fps, float sc, std::string default_cls,
              std::string default_host);
  ~MotionTrace() override;  // flushes

  void frame(std::span<const scene::Presented> presented, std::span<const NodeId> removed,
             std::span<const store::MotionEvent> events, double time,
             std::span<const scene::Intent> intents) override;
  bool name(NodeId node, std::optional<std::string_view> name) override;
  bool set_namespace(NodeId node, std::optional<Namespace> ns) override;
  void event(std::string text) override;
  void channel(std::string_view name, std::string_view kind, float value) override;

  // A write or the flush failed; the output is incomplete.
  bool failed() const { return error_.has_value(); }
  const std::optional<std::string>& error() const { return error_; }

  TraceChannels channels;

 private:
  using Values = std::array<float, 12>;
  struct Declared {
    std::optional<std::string_view> name;
    std::optional<Namespace> ns;
    bool operator==(const Declared&) const = default;
  };

  uint32_t id_of(NodeId node);
  void write_events(std::span<const store::MotionEvent> events);
  void write_intents(std::span<const scene::Presented> presented, std::span<const scene::Intent> intents);
  void write_nodes(std::span<const scene::Presented> presented);
  void write_removed(std::span<const NodeId> removed);
  void emit(std::string_view bytes);
  void fail(std::string message);

  std::optional<double> previous_ms_;
  std::string line_;
  std::string declarations_, entries_;  // scratch for the node pass
  std::string default_cls_, default_host_;
  std::vector<std::string> events_;
  std::unique_ptr<ByteSink> out_;
  vorn::FxHashMap<NodeId, uint32_t> ids_;
  vorn::FxHashMap<uint32_t, Values> last_values_;
  vorn::FxHashMap<NodeId, std::string_view> names_;
  vorn::FxHashMap<NodeId, Namespace> namespaces_;
  vorn::FxHashMap<NodeId, Declared> declared_;
  double fps_;
  float sc_;
  std::optional<std::string> error_;
};

}  // namespace vorn_motion::trace
