#pragma once
// The stock back end: a tiled, threaded CPU rasteriser running shaders as C++ kernels.
#include <cstdint>
#include <memory>

#include "sys/gpu/gpu.h"

namespace gpu::cpu {

// threads = 0 uses every core.
std::shared_ptr<Backend> make_backend(unsigned threads = 0);

// For tests: while on, kernels shade every pixel by the plain per-pixel rule (no whole-row fast
// paths, no skipping of pixels an opaque record covers) and targets are written pixel by pixel,
// so the fast paths can be held to the rule's exact bytes.
void set_per_pixel_reference(bool on);
bool per_pixel_reference();
// For tests: whether kernels may use lanes wider than SSE2's where the processor has them (on by
// default), so both widths can be held to the reference on one machine.
void set_wide_simd(bool on);
bool wide_simd();
// For tests: whether, with wide lanes on, kernels may go on to AVX-512 where the processor has
// it (on by default), so the AVX2 forms can be held to the reference on a processor with both.
void set_widest_simd(bool on);
bool widest_simd();
// For tests and benchmarks: whether a pass leaves alone the tiles whose marks (gpu.h's
// TextureState::tile_marks) match what it would draw there (on by default). Off, every tile is
// drawn and the marks are dropped.
void set_damage_redraws(bool on);
bool damage_redraws();
// For tests and benchmarks: whether render passes that do not depend on each other are drawn
// together, in waves (cpu/pass_wave.h; on by default). Off, each pass is drawn alone, in order.
void set_pass_waves(bool on);
bool pass_waves();
// For benchmarks: whether the waves between two other commands are drawn in one loop, each tile
// waiting only for the passes it needs, and a wave's passes planned side by side (on by
// default). Off, each wave is a loop of its own, its passes planned one after another.
void set_waves_in_one_loop(bool on);
bool waves_in_one_loop();
// For tests and benchmarks: whether passes over 8-bit and half-float targets blend in tiles kept
// as the target stores them (tile_store.h's blends_in_place) rather than in float tiles rounded
// between draws. Both give the same bytes; off by default, as the stored tiles decode and encode
// every draw's area where the float tiles round only what later draws read, and measure level
// with them on the plain frame and slower on the backdrop blurs' frame. The environment variable
// VORN_CPU_STORED_TILES (anything but "0") turns it on from the start.
void set_in_place_blending(bool on);
bool in_place_blending();
// For tests and benchmarks: whether a layer that only one straight read of a list takes, and
// that nothing keeps, is drawn by the reader's tiles just before the read instead of stored and
// read back (on by default; the same bytes either way). layers_held() counts the passes so drawn
// since the process started.
void set_held_layers(bool on);
bool held_layers();
std::uint64_t layers_held();

}  // namespace gpu::cpu
