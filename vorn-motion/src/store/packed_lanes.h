#pragma once
// The lanes the store's tick samples, packed. Every frame the tick samples each lane of every
// running track that is not frozen; read through the store's own arrays that is a 72-byte layer,
// the track's records and a dispatch on the layer's kind for each lane, and at many lanes the
// tick is mostly memory traffic. Here the main spring and decay layers of those lanes are copied
// into one dense array per kind, holding only what sampling reads (start, end, coefficients, the
// clock and the lane it writes), four lanes to a record with each field four wide, so each kind's
// loop is straight-line vector code over sequential memory. Lanes with additive layers, and timed
// or arrive layers, are listed apart and sampled the general way: they are few, and their chains
// and easings do not pack.
//
// The copy is rebuilt from the store whenever the running set, a frozen flag, a clock or a
// running lane's layers change; frames in between reuse it. Sampling from it evaluates the same
// closed forms on the same arguments as a layer's own `sample`, so every bit is the same.
#include <array>
#include <cstdint>
#include <vector>

#include "vorn-motion/src/layer.h"
#include "vorn-motion/src/math4.h"

namespace vorn_motion::store {

// What sampling four spring or decay layers of one kind reads, lane j of each field being the
// j-th layer's. A kind's last record is filled up by repeating its last layer, which then writes
// the same value twice.
struct PackedFour {
  std::array<math::Floats4, 6> p{};
  math::Doubles4 start{}, end{};
  std::array<uint32_t, 4> lane{};
  std::array<uint32_t, 4> clock{};  // indexes into the tick's clock times; 0 is the store's own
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

  std::array<std::vector<PackedFour>, kKinds> by_kind;
  std::array<uint32_t, kKinds> filled{};  // lanes used in each kind's last record, 0 to 4
  std::vector<GeneralLane> general;  // lanes sampled through their layers and chains
  bool stale = true;

  void clear() {
    for (auto& fours : by_kind) fours.clear();
    filled.fill(0);
    general.clear();
  }
  void add(uint32_t lane, uint32_t clock, const layer::Layer& main) {
    const size_t kind = main.kind - kFirstKind;
    std::vector<PackedFour>& fours = by_kind[kind];
    if (filled[kind] % 4 == 0) {
      fours.emplace_back();
      filled[kind] = 0;
    }
    put(fours.back(), filled[kind]++, lane, clock, main.start, main.end, main.p);
  }
  // Repeats each kind's last layer into the free places of its last record.
  void finish() {
    for (size_t kind = 0; kind < kKinds; ++kind) {
      if (by_kind[kind].empty()) continue;
      PackedFour& last = by_kind[kind].back();
      const uint32_t from = filled[kind] - 1;
      std::array<float, 6> p;
      for (size_t k = 0; k < 6; ++k) p[k] = last.p[k][from];
      for (uint32_t j = filled[kind]; j < 4; ++j)
        put(last, j, last.lane[from], last.clock[from], last.start.get(from), last.end.get(from), p);
    }
  }

 private:
  static void put(PackedFour& four, uint32_t j, uint32_t lane, uint32_t clock, double start, double end,
                  const std::array<float, 6>& p) {
    for (size_t k = 0; k < 6; ++k) four.p[k][j] = p[k];
    four.start.set(j, start);
    four.end.set(j, end);
    four.lane[j] = lane;
    four.clock[j] = clock;
  }
};

// Samples one kind's packed lanes into the store's value and velocity arrays: the lane's target
// plus its main layer, exactly as `Layer::sample` gives it, four lanes at a time. Lanes past their
// end are evaluated with the others and then given (0, 0).
template <uint8_t Kind>
void sample_packed(const std::vector<PackedFour>& fours, const double* clock_times, const float* target, float* value,
                   float* velocity) {
  math::Memo4 maths;
  const math::Floats4 zero{};
  for (const PackedFour& four : fours) {
    const math::Doubles4 t{math::Doubles2{clock_times[four.clock[0]], clock_times[four.clock[1]]},
                           math::Doubles2{clock_times[four.clock[2]], clock_times[four.clock[3]]}};
    const math::Floats4 tau = math::tau_since(t, four.start);
    const math::Ints4 moving = math::before(t, four.end);
    math::Floats4 displacement, speed;
    layer::evaluate_settling<Kind>(four.p, tau, maths, displacement, speed);
    displacement = moving ? displacement : zero;
    speed = moving ? speed : zero;
    for (int j = 0; j < 4; ++j) {
      const uint32_t lane = four.lane[j];
      value[lane] = target[lane] + displacement[j];
      velocity[lane] = speed[j];
    }
  }
}

}  // namespace vorn_motion::store
