#pragma once
// Which back end a process draws with: the framework's own Metal back end, the Vulkan one or the
// GPU interface's stock one, when the own one must give way because a compositor wants a feature
// it lacks, and the texts that report the choice.
#include <atomic>
#include <cstdint>
#include <string>

#include "sys/gpu/gpu.h"
#include "vorn/src/services/own_gpu/names.h"

namespace vorn::gpu {

enum class GpuBackend : std::uint8_t { Stock, Metal, Vulkan };

namespace backend {

enum class Choice : std::uint8_t { None, Stock, Metal, Vulkan };
// The application's choice; written by `App::gpu_backend` before the first window's GPU.
extern std::atomic<Choice> CHOSEN;
void choose(GpuBackend backend);

// Whether a process draws with the own back end when nothing chooses: on this machine the
// stock back end stays the default, unless the adapter-name variable names an own adapter.
inline constexpr bool OWN_BY_DEFAULT = false;

// The variable that chooses a back end: the stock selector word, "metal" or "vulkan".
inline constexpr const char* BACKEND_VARIABLE = "VORN_GPU_BACKEND";

// Whether the process draws with the own (Metal) back end.
bool current();
// Whether it draws with the Vulkan back end: when the variable or the application chose it, or,
// for a window when nothing chose, when the machine has a Vulkan device that is not a CPU one.
// Headless drawing keeps the stock back end unless asked, so its pictures stay the same on every
// machine. A choice the machine cannot serve (no loader, no device) prints one line, once, and
// gives the stock back end.
bool vulkan(bool window);
bool is_vulkan(const ::gpu::Device& device);
// True when the own back end lacks a wanted feature and nothing chose a back end explicitly;
// records what is missing and prints the fallback notice once a process.
bool stock_for(std::uint32_t features);
bool serves(const ::gpu::Device& device, std::uint32_t features);
std::string describe(const ::gpu::Device& device);

// What the last fallback found missing.
std::uint32_t missing();
// Whether the device or adapter belongs to the own back end.
bool is_own(const ::gpu::Device& device);
bool is_own(const ::gpu::Adapter& adapter);

// Tests: forget the choice, what was missing and the once-printed notices.
void reset_for_tests();

}  // namespace backend
}  // namespace vorn::gpu
