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
// Lanes are read and written through `get` and `set`, each half subscripted by its own name: GCC
// 12 miscompiles a subscript of a conditional vector expression, `(j < 2 ? low : high)[j % 2]`,
// when the undefined-behaviour sanitizer instruments the index.
struct Doubles4 {
  Doubles2 low{}, high{};
  double get(uint32_t j) const { return j < 2 ? low[j] : high[j - 2]; }
  void set(uint32_t j, double v) {
    if (j < 2) low[j] = v;
    else high[j - 2] = v;
  }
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
  const Floats4 poly = exp_reduced(xs, __builtin_convertvector(whole, Floats4));
  const Floats4 two_k = std::bit_cast<Floats4>(std::bit_cast<Uints4>(whole + 127) << 23);
  const Floats4 zero{}, infinity = zero + std::numeric_limits<float>::infinity();
  const Floats4 beyond = x < -87.0f ? zero : (x > 88.0f ? infinity : x);
  return in_range ? two_k * poly : beyond;
}

// Sine and cosine lane by lane, as math::sin_cos: the reduction by pi/2 in double precision, two
// lanes to a register, the remainder's polynomials four wide and the quadrant's signs by selection.
// Angles whose quarter turns leave the int32 range (beyond about 3.4e9) take the scalar path.
[[gnu::always_inline]] inline SinCos4 sin_cos(Floats4 angle) {
  const Doubles2 a_low = __builtin_convertvector(__builtin_shufflevector(angle, angle, 0, 1), Doubles2);
  const Doubles2 a_high = __builtin_convertvector(__builtin_shufflevector(angle, angle, 2, 3), Doubles2);
  const Doubles2 turns_low = a_low * 0.6366197723675814, turns_high = a_high * 0.6366197723675814;
  const auto finite = [](Doubles2 turns) { return __builtin_convertvector(turns - turns == 0.0, Ints2); };
  const Ints4 finite4 = __builtin_shufflevector(finite(turns_low), finite(turns_high), 0, 1, 2, 3);
  const auto near = [](Doubles2 turns) {
    return __builtin_convertvector((turns < 2147483647.0) & (turns > -2147483647.0), Ints2);
  };
  const Ints4 near4 = __builtin_shufflevector(near(turns_low), near(turns_high), 0, 1, 2, 3);
  const Ints4 reducible = near4 | ~finite4;  // non-finite lanes are answered NaN below
  if (!(reducible[0] & reducible[1] & reducible[2] & reducible[3])) {
    SinCos4 out;
    for (int i = 0; i < 4; ++i) {
      const SinCos sc = sin_cos(angle[i]);
      out.sin[i] = sc.sin;
      out.cos[i] = sc.cos;
    }
    return out;
  }
  // Each half's whole quarter turns, rounded half away from zero, and the remainder.
  const auto reduce = [](Doubles2 a, Doubles2 turns, Ints2 keep, Ints2& whole) {
    const Longs2 keep2 = __builtin_convertvector(keep, Longs2);
    a = keep2 ? a : Doubles2{};
    turns = keep2 ? turns : Doubles2{};
    whole = __builtin_convertvector(turns, Ints2);  // truncates toward zero
    const Doubles2 rest = turns - __builtin_convertvector(whole, Doubles2);
    whole -= __builtin_convertvector(rest >= 0.5, Ints2);
    whole += __builtin_convertvector(rest <= -0.5, Ints2);
    const Doubles2 q = __builtin_convertvector(whole, Doubles2);
    return __builtin_convertvector(quarter_turns_off(a, q), Floats2);
  };
  Ints2 whole_low, whole_high;
  const Floats2 r_low = reduce(a_low, turns_low, __builtin_shufflevector(finite4, finite4, 0, 1), whole_low);
  const Floats2 r_high = reduce(a_high, turns_high, __builtin_shufflevector(finite4, finite4, 2, 3), whole_high);
  const Floats4 r = __builtin_shufflevector(r_low, r_high, 0, 1, 2, 3);
  const Ints4 quadrant = __builtin_shufflevector(whole_low, whole_high, 0, 1, 2, 3) & 3;
  Floats4 s, c;
  sin_cos_reduced(r, s, c);
  const Floats4 nan = Floats4{} + std::numeric_limits<float>::quiet_NaN();
  SinCos4 out;
  out.sin = quadrant == 0 ? s : quadrant == 1 ? c : quadrant == 2 ? -s : -c;
  out.cos = quadrant == 0 ? c : quadrant == 1 ? -s : quadrant == 2 ? -c : s;
  out.sin = finite4 ? out.sin : nan;
  out.cos = finite4 ? out.cos : nan;
  return out;
}

// The terms of four lanes for one tick, remembered per term as TermMemo remembers one lane's:
// four lanes asking for the four arguments the last four did, bit for bit, get the last answer,
// as lanes started together do.
class Memo4 {
 public:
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
    angle_value_ = math::sin_cos(angle);
    return angle_value_;
  }

 private:
  // As in TermMemo, every slot starts out holding the true answer for the quiet NaN.
  static constexpr size_t kSlots = static_cast<size_t>(Term::kCount);
  static constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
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
