#pragma once
// The per-window runtime: one record per window (and per headless run) that owns every store the
// framework keeps between frames. Every runtime concern is an operation on this record.
//
// Why the record is not a template over the application model: a window's runtime is the same
// code whatever model it serves, and almost none of it looks at the model. Keeping the record
// model-free means the latch, and every concern that joins it later, compiles once into this
// library instead of once per model type in every program that declares one. The model-typed
// part (`ModelRuntime<M>`) is a thin layer on top that only adds the model itself and the typed
// access to it; handlers reach the model type-erased, through `vorn::states::States`.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vorn-motion/src/scene/scene.h"
#include "vorn/src/live/live_bound.h"
#include "vorn/src/runtime/types.h"
#include "vorn/src/states/states.h"

namespace vorn::live { struct Wake; struct Subscription; }
namespace vorn::text { class TextSystem; }

namespace vorn::runtime {

class Runtime {
 public:
  // Takes over the text system the caller built for this window. Width and height are the
  // viewport in points.
  Runtime(bool dark, std::unique_ptr<text::TextSystem> text, float width, float height, float pixel_scale);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // --- live values (the runtime side of cross-thread live values) ---------------------------
  // Installs the window host's waker: drops every subscription, wraps the waker in a new wake
  // that starts with the runtime's visibility, and subscribes again.
  void set_live_waker(std::function<void()> waker);
  // Subscribes the wake to the sources of every node the motion scene holds (bindings, live
  // text, live images) and lets go of the subscriptions no node uses any more. True when some
  // such node carries bindings or live text.
  bool subscribe_live();
  // Reads changed live values into the nodes and the motion scene. Does nothing unless the
  // window is visible, has subscriptions and something is pending (or `force`). True while a
  // ramp still moves, so frames keep coming.
  bool latch_live(bool force);
  // The frame step's use of the latch: takes the wake's pending flag and latches, forced when a
  // writer raised it since the last frame. Returns what the latch returned (false when it did
  // not run).
  bool latch_live_for_frame();
  // With frame publishing on: stores the drawn frame of every node whose handler record carries
  // a live source into that source, as a writer would; nodes in an exiting subtree are skipped.
  void publish_live_frames();

  // --- application binding ---
  bool dark = false;
  float pixel_scale = 1;
  std::array<float, 2> viewport{};  // width and height in points
  bool dirty = true;                // the first frame always commits
  bool visible = true;              // the host keeps the live wake's flag in step

  // --- clock ---
  std::optional<std::chrono::steady_clock::time_point> start;  // none: virtual time
  double now = 0;                                              // seconds since start

  // --- retained tree ---
  std::vector<types::Node> nodes;

  // --- motion ---
  vorn_motion::scene::Scene scene;

  // --- text ---
  std::unique_ptr<text::TextSystem> text;

  // --- live values ---
  std::shared_ptr<live::Wake> live_wake;
  std::shared_ptr<const live::Token> live_token = std::make_shared<const live::Token>();
  std::vector<std::shared_ptr<live::Subscription>> live_subscriptions;
  bool live_pending = false;         // a ramp still moves, or a latch is owed
  bool live_publish_frames = false;  // publish node frames into their handlers' live sources

 private:
  void latch_live_text(types::Node& node);
  void latch_bindings(types::Node& node);
};

// The model-typed layer: the model, held by value, and the state access handlers get.
template <class M>
class ModelRuntime : public Runtime {
 public:
  ModelRuntime(M model_value, bool dark_theme, std::unique_ptr<text::TextSystem> text_system, float width,
               float height, float scale)
      : Runtime(dark_theme, std::move(text_system), width, height, scale), model(std::move(model_value)) {}

  states::States states() { return states::States(model); }

  M model;
};

// Called by `subscribe_live` once the new subscription set is complete and before the unused
// ones are let go; tests use it to write from "another thread" at exactly that moment.
extern void (*subscribe_live_probe)(Runtime&);

}  // namespace vorn::runtime
