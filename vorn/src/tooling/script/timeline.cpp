/*
 * Works out which frames a headless run covers from its arguments and the script's events. Mark
 * references become seconds first, and seconds then become frame numbers through the rate. A
 * reference that cannot be resolved stops the work, and its text goes back to the caller.
 */
#include "vorn/src/tooling/script/timeline.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/src/quoted.h"
#include "vorn/src/core/dev_options/numbers.h"

namespace vorn::tooling::headless {
namespace {

// When several marks share a name, the first in the list wins.
std::optional<double> mark_time(const std::vector<Ev>& events, std::string_view name) {
  for (const Ev& e : events) {
    if (auto* mark = std::get_if<kind::Mark>(&e.kind); mark && mark->name == name) return e.t;
  }
  return std::nullopt;
}

std::string mark_list(const std::vector<Ev>& events) {
  std::string list;
  for (const Ev& e : events) {
    if (auto* mark = std::get_if<kind::Mark>(&e.kind)) {
      if (!list.empty()) list += ", ";
      list += mark->name;
    }
  }
  return list.empty() ? "none" : list;
}

}  // namespace

std::expected<double, std::string> resolve_mark(const std::string& reference, const std::vector<Ev>& events) {
  // The whole reference is tried as a name first, so a mark called "take-2" is found before its
  // "-2" can be read as an offset.
  if (auto t = mark_time(events, reference)) return *t;
  const std::string marks = mark_list(events);
  // Starts at 1 so the name before the sign is never empty. The split falls at the first sign
  // whose remainder reads as a finite number: "a-b+0.5" passes over "-b+0.5" and gives "a-b" with
  // 0.5.
  for (size_t i = 1; i < reference.size(); ++i) {
    if (reference[i] != '+' && reference[i] != '-') continue;
    auto offset = numbers::parse_f64(std::string_view(reference).substr(i));
    if (!offset || !std::isfinite(*offset)) continue;
    const std::string name = reference.substr(0, i);
    // The sign stays in the parsed offset, and the sum stops at zero: "intro-5" with the mark at 2
    // gives 0.
    if (auto t = mark_time(events, name)) return std::max(*t + *offset, 0.0);
    return std::unexpected("no mark " + vorn::quoted(name) + " in the script (marks: " + marks + ")");
  }
  if (reference.find_first_of("+-") != std::string::npos) {
    return std::unexpected("invalid mark time " + vorn::quoted(reference) +
                           ": expected an exact mark name or NAME+SECONDS/NAME-SECONDS (marks: " + marks + ")");
  }
  return std::unexpected("no mark " + vorn::quoted(reference) + " in the script (marks: " + marks + ")");
}

std::expected<Timeline, std::string> Timeline::of(const args::Args& args, const std::vector<Ev>& events) {
  Timeline tl;
  // NaN is tested first because std::max would hand it back: comparisons with NaN are false.
  tl.fps = std::isnan(args.fps) ? 1 : std::max(args.fps, 1.0);
  tl.dt = 1 / tl.fps;
  const auto frame_of = [&](double seconds) { return numbers::whole(seconds * tl.fps); };

  double start = args.start;
  if (args.start_mark) {
    auto t = resolve_mark(*args.start_mark, events);
    if (!t) return std::unexpected(t.error());
    start = *t;
  }
  std::optional<double> at_mark;
  if (args.at_mark) {
    auto t = resolve_mark(*args.at_mark, events);
    if (!t) return std::unexpected(t.error());
    at_mark = *t;
  }
  tl.start_frame = frame_of(start);

  // Taking the last event as the latest relies on the list being in time order.
  const double natural_end = events.empty() ? 1 : events.back().t + 1;
  const auto* seconds = args.duration ? std::get_if<args::video_length::Seconds>(&*args.duration) : nullptr;
  const bool automatic = args.duration ? !seconds : (args.video || args.out);
  if (args.frames) {
    tl.frames = *args.frames;
  } else if (seconds) {
    // At least one frame, since a count of 0 means that nothing is written.
    tl.frames = std::max<uint64_t>(frame_of(seconds->seconds), 1);
  } else if (automatic) {
    const double end = mark_time(events, "end").value_or(natural_end);
    const uint64_t end_frame = frame_of(end);
    // Saturating: an endless rate (`--fps inf`) puts the end at the top of the range, and the
    // count must stay there rather than wrap to nothing.
    const uint64_t span = end_frame > tl.start_frame ? end_frame - tl.start_frame : 0;
    // Both ends are written, hence the extra one: frames 30 to 90 make 61.
    tl.frames = span == UINT64_MAX ? span : span + 1;
  }

  // The room left is compared before adding, so the sum cannot wrap. From frame 30, 61 frames end
  // at 90.
  const uint64_t last_written = tl.frames == 0                                 ? tl.start_frame
                                : tl.frames - 1 > UINT64_MAX - tl.start_frame ? UINT64_MAX
                                                                               : tl.start_frame + tl.frames - 1;
  const double end_time =
      tl.frames == 0 ? (events.empty() ? 0 : natural_end) : static_cast<double>(last_written) * tl.dt;
  // A mark takes precedence over a plain time, and both over the default end.
  tl.at_frame = frame_of(at_mark ? *at_mark : args.at.value_or(end_time));
  tl.last_frame = std::max(last_written, tl.at_frame);
  return tl;
}

}  // namespace vorn::tooling::headless
