#pragma once
// The engine's exponential, sine and cosine for four lanes at once, for the store's tick over
// packed lanes. Each lane gets exactly the bits math::exp and math::sin_cos give it: the same
// single-precision operations in the same order, done four wide (the build never contracts
// multiplies and adds, so a vector multiply and add round just as the scalar ones do).
#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#include "vorn-motion/src/math.h"
#include "vorn-motion/src/term_memo.h"

namespace vorn_motion::math {

using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));
using Uints4 = uint32_t __attribute__((vector_size(16)));
using Floats2 = float __attribute__((vector_size(8)));
using Ints2 = int32_t __attribute__((vector_size(8)));
using Doubles2 = double __attribute__((vector_size(16)));
using Longs2 = int64_t __attribute__((vector_size(16)));

// Four lanes' times, kept as two halves of two: the width of the vector registers every x86-64
// has, which a wider vector type would make the compiler split lane by lane.
struct Doubles4 {
  Doubles2 low{}, high{};
};

// Seconds since `start`, 0 before it (and for NaN), in single precision: layer::tau_since four wide.
[[gnu::always_inline]] inline Floats4 tau_since(const Doubles4& t, const Doubles4& start) {
  const auto half = [](Doubles2 now, Doubles2 from) {
    const Doubles2 since = now - from;
    return __builtin_convertvector(0.0 < since ? since : Doubles2{}, Floats2);
  };
  return __builtin_shufflevector(half(t.low, start.low), half(t.high, start.high), 0, 1, 2, 3);
}

// Lanes where !(t >= end), as a layer's `sample` tests before it evaluates.
[[gnu::always_inline]] inline Ints4 before(const Doubles4& t, const Doubles4& end) {
  const auto half = [](Doubles2 now, Doubles2 until) { return __builtin_convertvector(~(now >= until), Ints2); };
  return __builtin_shufflevector(half(t.low, end.low), half(t.high, end.high), 0, 1, 2, 3);
}

struct SinCos4 {
  Floats4 sin{}, cos{};
};

// e^x lane by lane, as math::exp. Lanes outside [-87, 88], and NaN, are reduced from 0 instead, so
// no conversion leaves the int32 range, and take their fixed answers at the end.
[[gnu::always_inline]] inline Floats4 exp(Floats4 x) {
  const Ints4 in_range = (x >= -87.0f) & (x <= 88.0f);  // false for NaN
  const Floats4 xs = in_range ? x : Floats4{};
  const Floats4 scaled = xs * 1.442695f;
  Ints4 whole = __builtin_convertvector(scaled, Ints4);  // truncates toward zero
  const Floats4 rest = scaled - __builtin_convertvector(whole, Floats4);
  whole -= (rest >= 0.5f);   // a true comparison is -1
  whole += (rest <= -0.5f);
  const Floats4 k = __builtin_convertvector(whole, Floats4);
  const Floats4 r = xs - 0.69314575f * k - 0.0000014286068f * k;
  const Floats4 r2 = r * r;
  const Floats4 r4 = r2 * r2;
  const Floats4 r6 = r4 * r2;
  const Floats4 poly = 1.0f + r + r2 * (0.5f + r / 6.0f) + r4 * (1.0f / 24.0f + r / 120.0f) + r6 / 720.0f;
  const Floats4 two_k = std::bit_cast<Floats4>(std::bit_cast<Uints4>(whole + 127) << 23);
  const Floats4 zero{}, infinity = zero + std::numeric_limits<float>::infinity();
  const Floats4 beyond = x < -87.0f ? zero : (x > 88.0f ? infinity : x);
  return in_range ? two_k * poly : beyond;
}

// The terms of four lanes for one tick. Exponentials are worked out four wide and remembered per
// term as TermMemo remembers one lane's: four lanes asking for the four arguments the last four
// did, bit for bit, get the last answer, as lanes started together do. Sines and cosines go lane
// by lane (their reduction works in double precision) through the memo the tick's single lanes
// share.
class Memo4 {
 public:
  explicit Memo4(TermMemo& lanes) : lanes_(lanes) {}

  [[gnu::always_inline]] Floats4 exp(Term term, Floats4 x) {
    const auto slot = static_cast<size_t>(term);
    if (!same_bits(x, exp_key_[slot])) {
      exp_key_[slot] = std::bit_cast<Ints4>(x);
      exp_value_[slot] = math::exp(x);
    }
    return exp_value_[slot];
  }

  [[gnu::always_inline]] SinCos4 sin_cos(Floats4 angle) {
    if (same_bits(angle, angle_key_)) return angle_value_;
    angle_key_ = std::bit_cast<Ints4>(angle);
    for (int i = 0; i < 4; ++i) {
      const SinCos sc = lanes_.sin_cos(angle[i]);
      angle_value_.sin[i] = sc.sin;
      angle_value_.cos[i] = sc.cos;
    }
    return angle_value_;
  }

 private:
  // As in TermMemo, every slot starts out holding the true answer for the quiet NaN.
  static constexpr size_t kSlots = static_cast<size_t>(Term::kCount);
  static constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  TermMemo& lanes_;
  std::array<Ints4, kSlots> exp_key_ = filled(std::bit_cast<Ints4>(Floats4{kNaN, kNaN, kNaN, kNaN}));
  std::array<Floats4, kSlots> exp_value_ = filled(Floats4{kNaN, kNaN, kNaN, kNaN});
  Ints4 angle_key_ = std::bit_cast<Ints4>(Floats4{kNaN, kNaN, kNaN, kNaN});
  SinCos4 angle_value_{Floats4{kNaN, kNaN, kNaN, kNaN}, Floats4{kNaN, kNaN, kNaN, kNaN}};

  static bool same_bits(Floats4 x, Ints4 key) {
    const Ints4 same = std::bit_cast<Ints4>(x) == key;
    return same[0] & same[1] & same[2] & same[3];
  }

  template <class T>
  static std::array<T, kSlots> filled(T v) {
    std::array<T, kSlots> out;
    out.fill(v);
    return out;
  }
};

}  // namespace vorn_motion::math
