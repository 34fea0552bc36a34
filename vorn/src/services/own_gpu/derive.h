#pragma once
// The automatic pipeline layout: the bind group layouts a pipeline's shaders declare, for a
// pipeline created without a layout.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/src/services/own_gpu/layout.h"
#include "vorn/src/services/own_gpu/shader.h"

namespace vorn::gpu::metal::derive {

struct Use {
  std::shared_ptr<const shader::ShaderModule> module;
  std::optional<std::string> entry;
  layout::Stage stage = layout::VERTEX;
};

// Every binding the uses' entry points reach, each visible to the stages that use it and typed
// as the first use declares it; groups up to the largest number used, missing ones empty.
std::shared_ptr<const layout::LayoutRaw> layout(const std::string& label, const std::vector<Use>& uses);

}  // namespace vorn::gpu::metal::derive
