#pragma once
// The lanes the store's tick samples, packed. Every frame the tick samples each lane of every
// running track that is not frozen; read through the store's own arrays that is a 72-byte layer,
// the track's records and a dispatch on the layer's kind for each lane, and at many lanes the
// tick is mostly memory traffic. Here the main spring and decay layers of those lanes are copied
// into one dense array per kind, holding only what sampling reads (start, end, coefficients, the
// clock and the lane it writes), so each kind's loop is straight-line code over sequential
// memory. Lanes with additive layers, and timed or arrive layers, are listed apart and sampled
// the general way: they are few, and their chains and easings do not pack.
//
// The copy is rebuilt from the store whenever the running set, a frozen flag, a clock or a
// running lane's layers change; frames in between reuse it. Sampling from it evaluates the same
// closed forms on the same arguments as a layer's own `sample`, so every bit is the same.
#include <array>
#include <cstdint>
#include <vector>

#include "vorn-motion/src/layer.h"
#include "vorn-motion/src/term_memo.h"

namespace vorn_motion::store {

// What sampling one spring or decay layer reads.
struct PackedLane {
  double start = 0, end = 0;
  std::array<float, 6> p{};
  uint32_t lane = 0;
  uint32_t clock = 0;  // index into the tick's clock times; 0 is the store's own clock
};

// A lane sampled through its own layers, with its track's clock.
struct GeneralLane {
  uint32_t lane = 0;
  uint32_t clock = 0;
};

struct PackedLanes {
  // Indexed by layer kind: kUnderDamped, kCritical, kOverDamped, kDecay (kind - 1).
  static constexpr uint8_t kFirstKind = layer::kUnderDamped;
  static constexpr size_t kKinds = layer::kDecay - layer::kUnderDamped + 1;
  static bool packs(uint8_t kind) { return kind >= layer::kUnderDamped && kind <= layer::kDecay; }

  std::array<std::vector<PackedLane>, kKinds> by_kind;
  std::vector<GeneralLane> general;  // lanes sampled through their layers and chains
  bool stale = true;

  void clear() {
    for (auto& lanes : by_kind) lanes.clear();
    general.clear();
  }
  void add(uint32_t lane, uint32_t clock, const layer::Layer& main) {
    by_kind[main.kind - kFirstKind].push_back(PackedLane{main.start, main.end, main.p, lane, clock});
  }
};

// Samples one kind's packed lanes into the store's value and velocity arrays: the lane's target
// plus its main layer, exactly as `Layer::sample` gives it.
template <uint8_t Kind>
void sample_packed(const std::vector<PackedLane>& lanes, const double* clock_times, math::TermMemo& terms,
                   const float* target, float* value, float* velocity) {
  for (const PackedLane& at : lanes) {
    const double t = clock_times[at.clock];
    layer::Sample s;
    if (!(t >= at.end)) layer::evaluate_settling<Kind>(at.p, layer::tau_since(t, at.start), terms, s);
    value[at.lane] = target[at.lane] + s.displacement;
    velocity[at.lane] = s.velocity;
  }
}

}  // namespace vorn_motion::store
