// The stick-to-bottom slack, stepped once per frame with motion time: while a viewport is stuck,
// a presented bottom that moves down without the content following it (the viewport grows at its
// bottom) turns into slack, so the content end trails its new place instead of jumping; growth of
// the stack itself eats the slack. A slack waits 0.12 s after the stack last grew, then runs back
// to rest on the stack's growth spring in fixed sub-steps, so it lands the same at any frame rate.
#include "vorn/src/engine/runtime/scroll/bottom/content.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime::scroll_bottom {

namespace {

constexpr float kAtRest = 1.0f / 128.0f;
constexpr double kHoldAfterGrowth = 0.12;

// Back to rest: the track at size 0 and still, no stepping.
void rest(Slack& slack) {
  slack.track.current = slack.track.velocity = slack.track.target = 0;
  slack.track.motion_time = 0;
  slack.stepping = false;
}

// The smaller of two values, ignoring a NaN second one.
float min_known(float a, float b) { return std::isnan(b) ? a : std::min(a, b); }

}  // namespace

bool step_slack(Runtime& rt, size_t viewport, types::ScrollState& s, float motion_time) {
  Slack& slack = s.slack;
  if (!(s.stuck || slack.track.current > 0 || slack.changed)) {
    slack.last.reset();
    return false;
  }
  const auto content = scroll_content(rt, viewport);
  if (!content) return false;
  const types::Node& v = rt.tree.nodes[viewport];
  const types::Node& c = rt.tree.nodes[*content];
  const auto shown = rt.motion.scene.presented(v.id);
  const auto stack = rt.motion.stacks.find(c.id);
  if (!shown || !c.cold.present() || !c.cold->growth || stack == rt.motion.stacks.end() || rt.clock.reduced_motion) {
    slack.land(slack.width, slack.height);
    return false;
  }
  types::Stack& st = stack->second;
  const float g = std::exchange(st.grown, 0.0f);
  const bool mark = st.growing;
  // Trailing space the stack keeps beyond the content's own bottom padding is not content.
  const float pe = std::max(0.0f, st.tail - c.layout_result[11]);
  const float content_height = c.layout_result[3] - c.layout_result[1] - pe;
  const float below = v.layout_result[3] - (c.layout_result[3] - pe);
  const auto content_shown = rt.motion.scene.presented(c.id);
  const float pce = (content_shown ? content_shown->rect.y : shown->rect.y) + content_height;
  const float pt = shown->rect.y, pb = shown->rect.y + shown->rect.height;

  if (mark) {
    slack.since = rt.clock.motion;
    slack.stepping = false;
    slack.track.velocity = 0;
  }
  const float before = slack.track.current;
  if (s.stuck) {
    float a = before - g;
    if (slack.last && s.following_growth && !slack.geometry_mark) {
      const auto [pt0, pb0] = *slack.last;
      const bool short_content = below > 0.5f;
      const float cur = short_content ? min_known(pb, pce) : pb;
      const float prev = short_content ? min_known(pb0, pce) : pb0;
      a += (cur - prev) - std::max(pt - pt0, 0.0f);
    }
    slack.track.current = std::max(a, 0.0f);
  }
  slack.last = std::pair{pt, pb};
  if (slack.geometry_mark && std::fabs(pt - v.layout_result[1]) < 0.01f && std::fabs(pb - v.layout_result[3]) < 0.01f)
    slack.geometry_mark = false;

  if (slack.track.current <= kAtRest) {
    rest(slack);
  } else {
    if (slack.stepping) {
      slack.accumulator += motion_time;
    } else if (!mark && rt.clock.motion >= slack.since + kHoldAfterGrowth) {
      slack.stepping = true;
      slack.track.velocity = 0;
      slack.track.motion_time = 0;
      slack.accumulator = motion_time;
    }
    if (slack.stepping) {
      while (slack.accumulator >= growth::kStep) {
        slack.track.step(*c.cold->growth, false);
        slack.accumulator -= growth::kStep;
      }
      if (slack.track.at_rest()) rest(slack);
    }
  }
  slack.changed = std::fabs(slack.track.current - before) > 0.00001f;
  return slack.track.current > 0 || slack.changed;
}

}  // namespace vorn::runtime::scroll_bottom
