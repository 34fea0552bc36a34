/*
 * Turns a run's arguments and its frame size into either no answer or a one-line refusal text. The
 * three refusal functions end nothing themselves: they return the text, and check_run passes the
 * first one it gets to args::die. Sizes are judged after conversion with pixels_of, so the limits
 * apply to device pixels, not points.
 */
#include "vorn/src/tooling/headless/preflight.h"

#include <cmath>
#include <fmt/format.h>

#include "base/src/output_file.h"
#include "sys/gpu/gpu.h"
#include "vorn/src/tooling/headless/loop.h"

namespace vorn::tooling::headless {
namespace {

std::string size_text(std::array<float, 2> size) { return fmt::format("{}x{}", size[0], size[1]); }

}  // namespace

std::uint32_t largest_frame_side() { return gpu::Limits{}.max_texture_dimension_2d; }

std::optional<std::string> frame_refusal(std::optional<std::array<float, 2>> asked, std::array<float, 2> viewport,
                                         float scale, std::uint32_t largest_side) {
  // The text names --size when it was given, but the test below measures the viewport in both
  // cases.
  const std::string what = asked ? "--size " + size_text(*asked) : "the window's size " + size_text(viewport);
  const std::uint32_t width = pixels_of(viewport[0], scale), height = pixels_of(viewport[1], scale);
  // A side equal to the limit passes. With a limit of 8192, 5000 points at scale 2 make 10000
  // pixels and are refused.
  if (width > largest_side || height > largest_side) {
    return fmt::format("vorn: {} at scale {} exceeds the largest frame ({} px a side)", what, scale, largest_side);
  }
  if (width == 0 || height == 0) return fmt::format("vorn: {} at scale {} is under one pixel a side", what, scale);
  return std::nullopt;
}

std::optional<std::string> time_refusal(const args::Args& args) {
  auto check = [](const char* option, double seconds) -> std::optional<std::string> {
    // This test must come first: a NaN compares false with the limit below and would pass it.
    if (!std::isfinite(seconds)) return fmt::format("vorn: {} {} is not a finite time", option, seconds);
    // The magnitude is compared, so -2e7 is refused like 2e7, while small negative times and
    // exactly 1e7 pass.
    if (std::fabs(seconds) > kLongestTime) {
      return fmt::format("vorn: {} {} is beyond the longest run ({} s)", option, seconds, kLongestTime);
    }
    return std::nullopt;
  };
  if (args.at) {
    if (auto refused = check("--at", *args.at)) return refused;
  }
  if (auto refused = check("--start", args.start)) return refused;
  if (args.duration) {
    // A duration given in another form than seconds is not checked here.
    if (const auto* seconds = std::get_if<args::video_length::Seconds>(&*args.duration)) {
      if (auto refused = check("--duration", seconds->seconds)) return refused;
    }
  }
  return std::nullopt;
}

std::optional<std::string> output_refusal(const args::Args& args) {
  for (const auto* file : {&args.snap, &args.strip, &args.video, &args.tree, &args.trace, &args.html}) {
    // An output that was not asked for is skipped, so a run that writes nothing passes.
    if (!*file) continue;
    if (auto ok = check_output_path(**file); !ok) return "vorn: " + ok.error();
  }
  if (args.out) {
    if (auto ok = check_output_folder(*args.out); !ok) return "vorn: --out: " + ok.error();
  }
  return std::nullopt;
}

void check_run(const args::Args& args, std::array<float, 2> viewport, float scale) {
  if (auto refused = frame_refusal(args.size, viewport, scale, largest_frame_side())) args::die(*refused);
  if (auto refused = time_refusal(args)) args::die(*refused);
  if (auto refused = output_refusal(args)) args::die(*refused);
}

}  // namespace vorn::tooling::headless
