#include "vorn-motion/src/spring.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "vorn-motion/src/math.h"
#include "vorn-motion/src/spring_math.h"
#include "base/src/fatal.h"

namespace vorn_motion::spring {
namespace {

constexpr float kTwoPi = 6.2831855f;
void check_duration(float duration) {
  if (!(duration > 0.0f && duration < 10000.0f)) vorn::fatal("spring duration must be positive seconds");
}

void check_bounce(float bounce) {
  if (!(std::fabs(bounce) < 1.0f)) vorn::fatal("spring bounce must be in (-1, 1)");
}

// Search for the first time from which both bounds hold for good: doubling to bracket it, then
// 40 bisections. `holds(T)` must be monotone, which the envelope bounds are.
template <class Holds>
float search_settle(float first_guess, const Holds& holds) {
  if (holds(0.0f)) return 0.0f;
  float upper = std::max(0.001f, first_guess);
  while (!holds(upper)) {
    upper *= 2.0f;
    if (!(upper <= kMaxSettleSeconds)) {
      upper = kMaxSettleSeconds;
      break;
    }
  }
  float lower = 0.0f;
  for (int i = 0; i < 40; ++i) {
    const float mid = (lower + upper) * 0.5f;
    if (holds(mid)) upper = mid;
    else lower = mid;
  }
  return upper;
}

float searched_settle_time(const Solution& s, float eps_pos, float eps_vel);

}  // namespace

Spring Spring::smooth(float duration, float bounce) {
  check_duration(duration);
  check_bounce(bounce);
  return {duration, bounce};
}

Spring Spring::with_duration(float new_duration) const { return smooth(new_duration, bounce); }

Solution solve(const Spring& spring, float x0, float v0) {
  const float omega = kTwoPi / spring.duration;
  const float zeta = spring.bounce >= 0.0f ? 1.0f - spring.bounce : 1.0f / (spring.bounce + 1.0f);
  Solution s;
  if (std::fabs(zeta - 1.0f) < 0.0001f) {
    const float a = x0;
    const float b = v0 + omega * x0;
    s.kind = 2;
    s.p = {a, b, b - omega * a, -omega * b, omega, 0.0f};
  } else if (zeta < 1.0f) {
    const float zw = omega * zeta;
    const float wd = omega * std::sqrt(1.0f - zeta * zeta);
    const float a = x0;
    const float b = (v0 + zw * x0) / wd;
    s.kind = 1;
    s.p = {a, b, wd * b - zw * a, -wd * a - zw * b, zw, wd};
  } else {
    const float spread = std::sqrt(zeta * zeta - 1.0f);
    const float fast = -omega * (zeta + spread);
    const float slow = -omega * (zeta - spread);
    const float slow_coef = (v0 - x0 * fast) / (slow - fast);
    s.kind = 3;
    s.p = {slow_coef, x0 - slow_coef, slow, fast, 0.0f, 0.0f};
  }
  return s;
}

// Boxes that move together (the siblings after a widened one, a column pushed down) start their
// springs from one displacement, and the search below costs a few hundred exponentials: the last
// question and its answer are kept, and a question asked again bit for bit is answered from them.
float settle_time(const Solution& s, float eps_pos, float eps_vel) {
  struct Asked {
    Solution solution;
    float eps_pos = 0, eps_vel = 0;
    float seconds = 0;
    bool answered = false;
  };
  thread_local Asked last;
  const auto same = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
  bool again = last.answered && last.solution.kind == s.kind && same(last.eps_pos, eps_pos) && same(last.eps_vel, eps_vel);
  for (size_t k = 0; again && k < s.p.size(); ++k) again = same(last.solution.p[k], s.p[k]);
  if (again) return last.seconds;
  last = {s, eps_pos, eps_vel, searched_settle_time(s, eps_pos, eps_vel), true};
  return last.seconds;
}

namespace {

float searched_settle_time(const Solution& s, float eps_pos, float eps_vel) {
  const auto& p = s.p;
  if (s.kind == 1) {
    // The envelope of an under-damped spring decays exactly as e^(-zeta omega tau).
    const float by_pos = std::log(std::hypot(p[0], p[1]) / eps_pos);
    const float by_vel = std::log(std::hypot(p[2], p[3]) / eps_vel);
    return limit_settle(std::max(by_pos, by_vel) / p[4]);
  }
  if (s.kind == 2) {
    const float omega = p[4];
    // (a + b tau) e^(-omega tau) has its one extremum at 1/omega - a/b; past T the largest
    // magnitude is at T or at that extremum, if it still lies ahead.
    auto peak_from = [omega](float a, float b, float from) {
      float peak = std::fabs((a + b * from) * math::exp(-omega * from));
      if (b != 0.0f) {
        const float extremum = 1.0f / omega - a / b;
        if (extremum > from) peak = std::max(peak, std::fabs((a + b * extremum) * math::exp(-omega * extremum)));
      }
      return peak;
    };
    return limit_settle(search_settle(1.0f / omega, [&](float t) {
      return peak_from(p[0], p[1], t) <= eps_pos && peak_from(p[2], p[3], t) <= eps_vel;
    }));
  }
  const float slow_coef = p[0], fast_coef = p[1], slow = p[2], fast = p[3];
  return limit_settle(search_settle(-1.0f / slow, [&](float t) {
    const float ef = math::exp(fast * t), es = math::exp(slow * t);
    const float pos = std::fabs(fast_coef) * ef + std::fabs(slow_coef) * es;
    const float vel = std::fabs(fast_coef * fast) * ef + std::fabs(slow_coef * slow) * es;
    return pos <= eps_pos && vel <= eps_vel;
  }));
}

}  // namespace

float Spring::sample(float from, float velocity, float to, float t) const {
  if (t == std::numeric_limits<float>::infinity()) return to;
  if (from == to && velocity == 0.0f) return to;
  const Solution s = solve(*this, from - to, velocity);
  float displacement = 0, ignored = 0;
  evaluate(s.kind, s.p, std::max(t, 0.0f), displacement, ignored);
  return to + displacement;
}

std::pair<float, float> Spring::sample_motion(float displacement, float velocity, float t) const {
  if (displacement == 0.0f && velocity == 0.0f) return {0.0f, 0.0f};
  const Solution s = solve(*this, displacement, velocity);
  std::pair<float, float> out;
  evaluate(s.kind, s.p, std::max(t, 0.0f), out.first, out.second);
  return out;
}

float Spring::settling_duration_from(float from, float velocity, float to, float epsilon) const {
  if (!(std::isfinite(epsilon) && epsilon > 0.0f)) vorn::fatal("assertion failed: epsilon.is_finite() && epsilon > 0.0");
  const float x0 = from - to;
  if (x0 == 0.0f && velocity == 0.0f) return 0.0f;
  return settle_time(solve(*this, x0, velocity), epsilon, 10.0f * epsilon);
}

}  // namespace vorn_motion::spring
