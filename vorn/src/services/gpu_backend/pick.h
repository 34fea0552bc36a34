#pragma once
// Picking an adapter on either back end: by the adapter-name variable, by the power-preference
// variable, else the lowest-power adapter; and the GPU log line that reports the pick.
#include <cstddef>
#include <expected>
#include <string>

#include "sys/gpu/gpu.h"
#include "vorn/src/services/own_gpu/names.h"

namespace vorn::gpu::pick {

enum class Reason : std::uint8_t { AdapterName, PowerPreference, LowestPower };

struct Pick {
  ::gpu::Adapter adapter;
  Reason reason = Reason::LowestPower;
};

std::expected<Pick, std::string> pick(const ::gpu::Instance& instance, const ::gpu::Surface* surface);
// Prints the GPU line when it is due (VORN_GPU_LOG, or a name chosen among two or more
// adapters), once a process; returns the pick unchanged.
Pick log(Pick pick, bool by_name, std::size_t count);
std::string log_line(const Pick& pick);

void reset_for_tests();

}  // namespace vorn::gpu::pick
