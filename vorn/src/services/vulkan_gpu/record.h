#pragma once
// The interface's command lists recorded into Vulkan command buffers: the four copies, buffer
// clears, query resolves, render passes (indexed draws among them) and compute passes, each
// after a memory barrier on the ones before it, and each dispatch after one on the dispatch
// before it; bind groups become descriptor sets of a pool the submission frees once it has
// completed, immediates push constants.
#include <optional>
#include <string>

#include "sys/gpu/gpu.h"
#include "vorn/src/services/vulkan_gpu/context.h"

namespace vorn::gpu::vulkan {

// Records `list` into a command buffer added to `into`, which the next submission is. Nothing
// is recorded, and the text says why, when the list names an object the device cannot use.
// Under the context's mutex.
std::optional<std::string> record(Context& context, const ::gpu::CommandList& list, Submission& into);

}  // namespace vorn::gpu::vulkan
