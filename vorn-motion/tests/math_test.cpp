#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "vorn-motion/src/math.h"
#include "vorn-motion/src/math4.h"
#include "vorn-motion/src/term_memo.h"

namespace math = vorn_motion::math;

TEST(EngineExp, SaturatesAndTracksTheLibrary) {
  EXPECT_EQ(math::exp(-88.0f), 0.0f);
  EXPECT_EQ(math::exp(89.0f), std::numeric_limits<float>::infinity());
  EXPECT_EQ(math::exp(0.0f), 1.0f);
  EXPECT_TRUE(std::isnan(math::exp(std::nanf(""))));
  for (float x = -86.5f; x < 88.0f; x += 0.37f) {
    const double want = std::exp(static_cast<double>(x));
    EXPECT_NEAR(math::exp(x) / want, 1.0, 4e-7) << x;
  }
}

TEST(EngineSinCos, MatchesTheLibraryOverManyTurns) {
  for (float a = -40.0f; a < 40.0f; a += 0.173f) {
    const auto sc = math::sin_cos(a);
    EXPECT_NEAR(sc.sin, std::sin(static_cast<double>(a)), 2e-7) << a;
    EXPECT_NEAR(sc.cos, std::cos(static_cast<double>(a)), 2e-7) << a;
  }
  EXPECT_EQ(math::sin_cos(0.0f).sin, 0.0f);
  EXPECT_EQ(math::sin_cos(0.0f).cos, 1.0f);
  EXPECT_TRUE(std::isnan(math::sin_cos(std::numeric_limits<float>::infinity()).sin));
}

// Bit patterns from an independent step-by-step single-precision evaluation of the same
// polynomials: any change of evaluation order, contraction into fused multiply-adds or rounding
// shows here before it shows on screen or disagrees with the GPU.
TEST(EngineMath, BitExactAgainstReferenceEvaluation) {
  struct ExpCase {
    float x;
    uint32_t bits;
  };
  const ExpCase exps[] = {{-86.9f, 0x00c60f8a}, {-10.5f, 0x37e6fe13}, {-1.0f, 0x3ebc5ab2}, {-0.3466f, 0x3f3503b9},
                          {0.1f, 0x3f8d763e},   {1.0f, 0x402df854},   {5.5f, 0x4374b122},  {87.9f, 0x7ee0dcaf}};
  for (const auto& c : exps) EXPECT_EQ(std::bit_cast<uint32_t>(math::exp(c.x)), c.bits) << c.x;

  struct SinCosCase {
    float angle;
    uint32_t sin_bits, cos_bits;
  };
  const SinCosCase angles[] = {
      {-7.3f, 0xbf59b639, 0x3f06ad01},     {-0.5f, 0xbef57743, 0x3f60a941}, {0.785398f, 0x3f3504f1, 0x3f3504f6},
      {2.0f, 0x3f68c7b7, 0xbed51132},      {3.14159265f, 0xb3bbbd2e, 0xbf800000},
      {12.9f, 0x3ea7aaaf, 0x3f71e25b},     {100.25f, 0xbe8df805, 0x3f75f63a},
  };
  for (const auto& c : angles) {
    const auto sc = math::sin_cos(c.angle);
    EXPECT_EQ(std::bit_cast<uint32_t>(sc.sin), c.sin_bits) << c.angle;
    EXPECT_EQ(std::bit_cast<uint32_t>(sc.cos), c.cos_bits) << c.angle;
  }
}

// The tick's memo must answer exactly what a fresh evaluation answers, from its very first
// question (an empty slot must not pass for the answer to 0), through repeats and changes of
// argument, NaN included, with each term in its own slot.
TEST(TermMemo, RepeatsAndChangesOfArgumentGiveTheFreshResultBitForBit) {
  math::TermMemo memo;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float args[] = {0.0f, -0.0f, nan, nan, 0.0f, 1.25f, 1.25f, -3.5f, nan, 1.25f};
  for (const float x : args) {
    for (const auto term : {math::Term::kUnderDampedEnvelope, math::Term::kOverDampedFast}) {
      EXPECT_EQ(std::bit_cast<uint32_t>(memo.exp(term, x)), std::bit_cast<uint32_t>(math::exp(x))) << x;
    }
    const auto remembered = memo.sin_cos(x), fresh = math::sin_cos(x);
    EXPECT_EQ(std::bit_cast<uint32_t>(remembered.sin), std::bit_cast<uint32_t>(fresh.sin)) << x;
    EXPECT_EQ(std::bit_cast<uint32_t>(remembered.cos), std::bit_cast<uint32_t>(fresh.cos)) << x;
  }
}

namespace {
uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }
}  // namespace

// Four lanes at once must give every lane the scalar functions' bits: the exponential at its
// saturation edges, NaN, -0, tiny and halfway-reduced arguments and a spread of bit patterns,
// each argument passing through every lane; sines and cosines; the time since a start before, at and after it,
// with -0, NaN and infinities, and whether a lane is before its end.
TEST(EngineMath4, EachLaneGetsTheScalarBits) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  std::vector<float> args = {0.0f,   -0.0f, nan,         inf,          -inf,   -87.0f, std::nextafter(-87.0f, -90.0f),
                             88.0f,  std::nextafter(88.0f, 90.0f), -86.9f, 0.34657359f, -0.34657359f, 1e-30f, -1e-30f};
  for (uint32_t i = 0; i < 4000; ++i) args.push_back(std::bit_cast<float>(i * 2654435761u));
  for (size_t i = 0; i + 4 <= args.size(); ++i) {
    const math::Floats4 x{args[i], args[i + 1], args[i + 2], args[i + 3]};
    const math::Floats4 y = math::exp(x);
    for (int j = 0; j < 4; ++j) ASSERT_EQ(bits(y[j]), bits(math::exp(x[j]))) << x[j];
  }
  // Sines and cosines: four angles of ordinary size go four wide, a window holding one beyond the
  // int32 range of quarter turns goes lane by lane.
  std::vector<float> angles = {0.0f, -0.0f, nan, inf, 0.78539819f, -2.3561945f, 3.3e9f, 3.4e9f, -1e20f};
  for (int i = 0; i < 3000; ++i) angles.push_back(static_cast<float>(i) * 0.37f - 555.0f);
  for (size_t i = 0; i + 4 <= angles.size(); ++i) {
    const math::Floats4 x{angles[i], angles[i + 1], angles[i + 2], angles[i + 3]};
    const math::SinCos4 y = math::sin_cos(x);
    for (int j = 0; j < 4; ++j) {
      const math::SinCos want = math::sin_cos(x[j]);
      ASSERT_EQ(bits(y.sin[j]), bits(want.sin)) << x[j];
      ASSERT_EQ(bits(y.cos[j]), bits(want.cos)) << x[j];
    }
  }

  const double dnan = std::numeric_limits<double>::quiet_NaN(), dinf = std::numeric_limits<double>::infinity();
  const double times[] = {0.0, -0.0, 0.5, 0.5 + 1e-12, -1.0, 1e300, dnan, dinf, -dinf};
  for (const double t : times) {
    for (size_t s = 0; s + 4 <= std::size(times); ++s) {
      const math::Doubles4 now{math::Doubles2{t, t}, math::Doubles2{t, t}};
      const math::Doubles4 at{math::Doubles2{times[s], times[s + 1]}, math::Doubles2{times[s + 2], times[s + 3]}};
      const math::Floats4 tau = math::tau_since(now, at);
      const math::Ints4 before = math::before(now, at);
      for (int j = 0; j < 4; ++j) {
        const double start = times[s + static_cast<size_t>(j)];
        EXPECT_EQ(bits(tau[j]), bits(static_cast<float>(std::max(0.0, t - start)))) << t << " " << start;
        EXPECT_EQ(before[j] != 0, !(t >= start)) << t << " " << start;
      }
    }
  }
}

// The four-lane memo answers only four arguments it saw last, all four bit for bit: one lane
// changed, -0 for 0, or NaN for NaN each give the fresh answer.
TEST(TermMemo, FourLanesAreReusedOnlyWhenAllFourRepeat) {
  math::Memo4 memo;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const math::Floats4 args[] = {{nan, nan, nan, nan}, {0, 0, 0, 0},     {0, 0, -0.0f, 0}, {0, 0, -0.0f, 0},
                                {1.5f, 1.5f, 1.5f, 1.5f}, {1.5f, 1.5f, 1.5f, -2}, {nan, 1, 2, 3},   {0, 1, 2, 3}};
  for (const math::Floats4& x : args) {
    const math::Floats4 e = memo.exp(math::Term::kCriticalEnvelope, x);
    const math::SinCos4 sc = memo.sin_cos(x);
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(bits(e[j]), bits(math::exp(x[j]))) << x[j];
      EXPECT_EQ(bits(sc.sin[j]), bits(math::sin_cos(x[j]).sin)) << x[j];
      EXPECT_EQ(bits(sc.cos[j]), bits(math::sin_cos(x[j]).cos)) << x[j];
    }
  }
}
