#pragma once
// The exponentials and the sine and cosine of a frame's moving lanes, each worked out once.
//
// A spring or decay layer's transcendental terms depend only on its rates and on the time since
// it started, not on its distance or speed. Lanes that started together on one curve therefore
// ask for exactly the same terms at every tick: the four edges of a rectangle, the four lanes of
// a colour, every node a layout change sent off on the default spring. Most of a lane's sample is
// these terms, so the store's tick keeps the last argument and result of each one and reuses the
// result when the next lane passes the same argument, compared bit for bit. A reused result is
// the very value a fresh evaluation would give: sampling stays exact to the bit.
#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#include "vorn-motion/src/math.h"

namespace vorn_motion::math {

// Which term of which layer kind an exponential is: each has its own slot, so lanes of different
// kinds interleaved in the running list do not push each other's terms out.
enum class Term : uint8_t {
  kUnderDampedEnvelope,
  kCriticalEnvelope,
  kOverDampedSlow,
  kOverDampedFast,
  kDecay,
  kCount,
};

// Evaluates every term afresh: for one-off samples outside the tick.
struct Direct {
  float exp(Term, float x) const { return math::exp(x); }
  SinCos sin_cos(float angle) const { return math::sin_cos(angle); }
};

// Remembers the last exponential of each term and the last sine and cosine for one tick.
class TermMemo {
 public:
  [[gnu::always_inline]] float exp(Term term, float x) {
    const auto slot = static_cast<size_t>(term);
    const uint32_t key = std::bit_cast<uint32_t>(x);
    if (key != exp_key_[slot]) {
      exp_key_[slot] = key;
      exp_value_[slot] = math::exp(x);
    }
    return exp_value_[slot];
  }

  [[gnu::always_inline]] SinCos sin_cos(float angle) {
    const uint32_t key = std::bit_cast<uint32_t>(angle);
    if (key != angle_key_) {
      angle_key_ = key;
      angle_value_ = math::sin_cos(angle);
    }
    return angle_value_;
  }

 private:
  // Every slot starts out holding the answer for the quiet NaN (NaN for the exponential and for
  // the sine and cosine alike), a true entry, so no slot needs a separate "empty" flag.
  static constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  static constexpr uint32_t kNaNKey = std::bit_cast<uint32_t>(kNaN);
  static constexpr size_t kSlots = static_cast<size_t>(Term::kCount);
  std::array<uint32_t, kSlots> exp_key_ = filled(kNaNKey);
  std::array<float, kSlots> exp_value_ = filled(kNaN);
  uint32_t angle_key_ = kNaNKey;
  SinCos angle_value_{kNaN, kNaN};

  template <class T>
  static constexpr std::array<T, kSlots> filled(T v) {
    std::array<T, kSlots> out{};
    out.fill(v);
    return out;
  }
};

}  // namespace vorn_motion::math
