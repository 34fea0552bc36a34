#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "vorn-motion/src/curve.h"
#include "vorn-motion/src/layer.h"
#include "vorn-motion/src/spring.h"

using vorn_motion::layer::Layer;
using vorn_motion::spring::Spring;
namespace curve = vorn_motion::curve;
namespace layer = vorn_motion::layer;

namespace {

// Reference motion: x'' = -omega^2 x - 2 zeta omega x', integrated with fine RK4 steps in f64.
struct State {
  double x, v;
};

State integrate(const Spring& s, double x0, double v0, double until) {
  const double omega = 2 * M_PI / s.duration;
  double zeta = s.bounce >= 0 ? 1 - s.bounce : 1 / (s.bounce + 1.0);
  if (std::fabs(zeta - 1) < 1e-4) zeta = 1;  // the engine's critical band
  auto accel = [&](double x, double v) { return -omega * omega * x - 2 * zeta * omega * v; };
  State st{x0, v0};
  const int steps = 20000;
  const double h = until / steps;
  for (int i = 0; i < steps; ++i) {
    const double k1x = st.v, k1v = accel(st.x, st.v);
    const double k2x = st.v + h / 2 * k1v, k2v = accel(st.x + h / 2 * k1x, st.v + h / 2 * k1v);
    const double k3x = st.v + h / 2 * k2v, k3v = accel(st.x + h / 2 * k2x, st.v + h / 2 * k2v);
    const double k4x = st.v + h * k3v, k4v = accel(st.x + h * k3x, st.v + h * k3v);
    st.x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
    st.v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
  }
  return st;
}

}  // namespace

TEST(SpringLayer, MatchesNumericIntegrationForEveryDampingRegime) {
  struct Case {
    Spring spring;
    float x0, v0;
  };
  const Case cases[] = {
      {{0.5f, 0.0f}, 100, 0},     {{0.5f, 0.3f}, 100, 0},    {{0.4f, 0.7f}, -20, 300},
      {{0.35f, -0.4f}, 50, -200}, {{0.6f, -0.9f}, 10, 0},    {{0.5f, 0.00005f}, 100, 40},
      {{0.3f, 0.0f}, 0, 500},     {{0.25f, 0.15f}, 1, -1},
  };
  for (const auto& c : cases) {
    const Layer l = Layer::spring(c.spring, 2.0, c.x0, c.v0, 1e-9f, 1e-8f);
    for (double tau : {0.01, 0.05, 0.1, 0.2, 0.37, 0.6}) {
      const State want = integrate(c.spring, c.x0, c.v0, tau);
      const auto got = l.sample(2.0 + tau);
      const double scale = std::fabs(c.x0) + std::fabs(c.v0) * 0.1;
      EXPECT_NEAR(got.displacement, want.x, scale * 2e-5) << c.spring.duration << " " << c.spring.bounce << " " << tau;
      EXPECT_NEAR(got.velocity, want.v, scale * 4e-4) << c.spring.duration << " " << c.spring.bounce << " " << tau;
    }
  }
}

TEST(SpringLayer, KindsRestAndCriticalBand) {
  EXPECT_EQ(Layer::spring({0.5f, 0.00005f}, 0, 1, 0, 1e-3f, 1e-2f).kind, layer::kCritical);
  EXPECT_EQ(Layer::spring({0.5f, 0.2f}, 0, 1, 0, 1e-3f, 1e-2f).kind, layer::kUnderDamped);
  EXPECT_EQ(Layer::spring({0.5f, -0.2f}, 0, 1, 0, 1e-3f, 1e-2f).kind, layer::kOverDamped);
  const Layer rest = Layer::spring({0.5f, 0}, 3, 0, 0, 1e-3f, 1e-2f);
  EXPECT_TRUE(rest.resting());
  EXPECT_EQ(rest.end, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(rest.sample(4).displacement, 0.0f);
}

TEST(SpringLayer, SettleTimeIsWhereTheMotionStaysWithinTolerance) {
  const float eps = 1.0f / 256, eps_v = 10 * eps;
  for (const Spring s : {Spring{0.5f, 0.0f}, Spring{0.5f, 0.3f}, Spring{0.5f, -0.5f}}) {
    const Layer l = Layer::spring(s, 1.0, 100, 0, eps, eps_v);
    const double settle = l.end - l.start;
    ASSERT_GT(settle, 0.1);
    ASSERT_LT(settle, 10);
    // From the end on, every sample of the closed form is within the tolerances ...
    bool ever_outside_after = false;
    for (double tau = settle; tau < settle + 3; tau += 0.001) {
      float x, v;
      x = s.sample(100, 0, 0, static_cast<float>(tau));
      v = (s.sample(100, 0, 0, static_cast<float>(tau + 1e-4)) - s.sample(100, 0, 0, static_cast<float>(tau - 1e-4))) / 2e-4f;
      if (std::fabs(x) > eps * 1.01f || std::fabs(v) > eps_v * 1.5f) ever_outside_after = true;
    }
    EXPECT_FALSE(ever_outside_after) << s.bounce;
    // ... and sampling there gives exactly rest, whatever the frame rate.
    EXPECT_EQ(l.sample(l.end).displacement, 0.0f);
    EXPECT_EQ(l.sample(l.end).velocity, 0.0f);
    EXPECT_NE(l.sample(l.end - 0.05).displacement, 0.0f);
    // The critically damped and over-damped searches land just after the last crossing.
    if (s.bounce <= 0) {
      float x, v;
      const double before = settle - 0.002;
      x = std::fabs(l.sample(l.start + before).displacement);
      v = std::fabs(l.sample(l.start + before).velocity);
      EXPECT_TRUE(x > eps || v > eps_v) << s.bounce;
    }
  }
  // A strongly over-damped spring with a tiny tolerance hits the two-minute cap exactly.
  const Layer slow = Layer::spring({1.0f, -0.99f}, 0, 100, 0, 1e-6f, 1e-5f);
  EXPECT_EQ(slow.end, 120.0);
  EXPECT_EQ(Spring::smooth(1.0f, -0.99f).settling_duration_from(100, 0, 0, 1e-6f), 120.0f);
  EXPECT_EQ(Spring::smooth(1.0f, 0).settling_duration_from(5, 0, 5, 0.01f), 0.0f);
}

// Settle times asked one after another, each differing from the last in one part of the question
// (displacement, velocity, tolerance, damping), or asked again: each is the answer a thread that
// never asked before gives.
TEST(SpringLayer, SettleTimeAnswersEachQuestionAsAskedAlone) {
  struct Question {
    Spring spring;
    float x0, v0, eps;
  };
  const float eps = 1.0f / 256;
  const Question questions[] = {
      {{0.5f, 0.0f}, 100, 0, eps},      {{0.5f, 0.0f}, 100, 0, eps},    {{0.5f, 0.0f}, 50, 0, eps},
      {{0.5f, 0.0f}, 50, 3, eps},       {{0.5f, 0.0f}, 50, 3, eps / 4}, {{0.5f, -0.5f}, 50, 3, eps / 4},
      {{0.5f, 0.3f}, 50, 3, eps / 4},   {{0.5f, 0.0f}, 100, 0, eps},
  };
  const auto settle = [](const Question& q) { return Layer::spring(q.spring, 0, q.x0, q.v0, q.eps, 10 * q.eps).end; };
  for (const Question& q : questions) {
    double alone = 0;
    std::thread([&] { alone = settle(q); }).join();
    EXPECT_EQ(settle(q), alone) << q.spring.bounce << " " << q.x0 << " " << q.v0 << " " << q.eps;
  }
}

// Bit patterns from an independent step-by-step single-precision evaluation of the closed forms.
TEST(SpringSample, BitExactInEveryRegime) {
  struct Case {
    float duration, bounce, from, velocity, to, t;
    uint32_t bits;
  };
  const Case cases[] = {
      {0.5f, 0.3f, 0, 0, 100, 0.1f, 0x42295223},     {0.5f, 0.3f, 0, 0, 100, 0.37f, 0x42d0f0ff},
      {0.4f, 0.0f, 10, -50, 0, 0.2f, 0x3fadc602},    {0.35f, -0.4f, 50, -200, 3, 0.15f, 0x41b6c45d},
      {0.6f, -0.9f, 10, 0, 0, 1.3f, 0x40a22317},
  };
  for (const auto& c : cases) {
    const float got = Spring{c.duration, c.bounce}.sample(c.from, c.velocity, c.to, c.t);
    EXPECT_EQ(std::bit_cast<uint32_t>(got), c.bits) << c.duration << " " << c.bounce << " " << c.t;
  }
}

TEST(SpringSample, EdgesAndAgreementWithLayers) {
  const Spring s = Spring::smooth(0.4f, 0.2f);
  EXPECT_EQ(s.sample(0, 0, 10, std::numeric_limits<float>::infinity()), 10.0f);
  EXPECT_EQ(s.sample(3, 0, 3, 0.2f), 3.0f);
  EXPECT_EQ(s.sample(0, 0, 10, -1.0f), 0.0f);
  const Layer l = Layer::spring(s, 0, -10, 5, 1e-3f, 1e-2f);
  EXPECT_EQ(s.sample(0, 5, 10, 0.13f), 10.0f + l.sample(0.13).displacement);
  EXPECT_EQ(Spring::smooth(9999, -0.99f).with_duration(0.2f), (Spring{0.2f, -0.99f}));
}

TEST(OtherLayers, TimedDecayArriveAndInstant) {
  const double start = 5;
  const Layer linear = Layer::start_with(curve::Timed{0.3f, vorn_motion::easing::Linear{}}, start, 10, 0, 1e-3f, 1e-2f);
  EXPECT_EQ(linear.kind, layer::kTimed);
  EXPECT_EQ(linear.end, start + 0.3f);
  auto mid = linear.sample(start + 0.15);
  EXPECT_NEAR(mid.displacement, 5.0f, 1e-5);
  EXPECT_NEAR(mid.velocity, -33.33f, 0.01);
  EXPECT_EQ(linear.sample(start + 1).displacement, 0.0f);  // holds its end

  // Leaving with velocity 4 and no distance: the velocity dies out at a third of the way, then
  // the layer swings back to 0.
  const Layer push = Layer::start_with(curve::Timed{0.3f, vorn_motion::easing::kEaseInOut}, 0, 0, 4, 1e-3f, 1e-2f);
  EXPECT_EQ(push.sample(0.1).velocity, 0.0f);
  EXPECT_LT(push.sample(0.2).velocity, 0.0f);
  EXPECT_GT(push.sample(0.1).displacement, 0.0f);
  EXPECT_TRUE(Layer::start_with(curve::Timed{0.0f, {}}, 0, 3, 0, 1e-3f, 1e-2f).resting());
  EXPECT_TRUE(Layer::start_with(curve::Timed{0.3f, {}}, 0, 0, 0, 1e-3f, 1e-2f).resting());

  EXPECT_TRUE(Layer::start_with(curve::Decay{10}, 0, 7, 0, 1e-3f, 1e-2f).resting());
  const Layer decay = Layer::start_with(curve::Decay{10}, 0, 7, 100, 1e-3f, 1e-2f);
  EXPECT_EQ(decay.sample(0).displacement, -10.0f);  // x0 is not used: 10 units short of the target
  EXPECT_EQ(decay.sample(0).velocity, 100.0f);
  EXPECT_NEAR(decay.end, std::log(1e4) / 10, 1e-5);
  EXPECT_EQ(decay.sample(decay.end).displacement, 0.0f);

  const Layer arrive = Layer::start_with(curve::Arrive{0.5f, 20}, 1, 30, -4, 1e-3f, 1e-2f);
  EXPECT_EQ(arrive.kind, layer::kArrive);
  EXPECT_EQ(arrive.sample(1).displacement, 30.0f);
  EXPECT_EQ(arrive.sample(1).velocity, -4.0f);
  EXPECT_NEAR(arrive.sample(1.5).displacement, 0.0f, 1e-4);
  EXPECT_NEAR(arrive.sample(1.5).velocity, 20.0f, 1e-3);
  EXPECT_TRUE(Layer::start_with(curve::Arrive{0, 20}, 1, 30, -4, 1e-3f, 1e-2f).resting());

  EXPECT_TRUE(Layer::start_with(curve::Instant{}, 0, 30, 4, 1e-3f, 1e-2f).resting());
}

// A motion stepped frame by frame through (displacement, velocity) samples must follow the one
// continuous solution: a velocity off by its sign or its scale would bend the path at each step.
TEST(SpringSample, SteppedMotionFollowsTheContinuousPath) {
  for (const Spring s : {Spring{0.32f, 0}, Spring{0.5f, 0.3f}, Spring{0.35f, -0.4f}}) {
    float d = -400, v = 0;
    for (int frame = 0; frame < 12; ++frame) std::tie(d, v) = s.sample_motion(d, v, 1 / 60.0f);
    const State exact = integrate(s, -400, 0, 12 / 60.0);
    EXPECT_NEAR(d, exact.x, 0.05) << s.duration << " " << s.bounce;
    EXPECT_NEAR(v, exact.v, 0.5) << s.duration << " " << s.bounce;
  }
  EXPECT_EQ((Spring{0.32f, 0}.sample_motion(0, 0, 0.1f)), (std::pair{0.0f, 0.0f}));
}
