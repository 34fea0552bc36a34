#pragma once
// What a headless run is asked for, checked before anything is allocated or drawn: the frame's
// size in device pixels, the virtual times, and the files and folders it writes. Each refusal
// is one line; `check_run` ends the run with it (exit status 2).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "vorn/src/core/dev_options/args.h"

namespace vorn::tooling::headless {

// The largest side of a frame in device pixels: the GPU interface's largest texture side
// (`gpu::Limits::max_texture_dimension_2d`), which every frame target and read-back must fit.
std::uint32_t largest_frame_side();

// Virtual times beyond this many seconds (--at, --start, --duration) are refused: far past any
// animation's end, and at 60 frames a second already past the longest run.
inline constexpr double kLongestTime = 1e7;

// A window of `viewport` points at `scale` that does not fit the largest frame, or is under one
// pixel a side. `asked` is the --size the user gave, if any, for the message.
std::optional<std::string> frame_refusal(std::optional<std::array<float, 2>> asked, std::array<float, 2> viewport,
                                         float scale, std::uint32_t largest_side);

// A time option that is not a finite number of seconds within kLongestTime.
std::optional<std::string> time_refusal(const args::Args& args);

// An output that cannot be written: --snap, --strip and --video must name a regular file (or
// nothing yet) in a folder that exists, --out a folder that exists; never a link, device or pipe.
std::optional<std::string> output_refusal(const args::Args& args);

// All three, in that order; the first refusal ends the run.
void check_run(const args::Args& args, std::array<float, 2> viewport, float scale);

}  // namespace vorn::tooling::headless
