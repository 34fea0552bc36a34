/*
 * Wraps a feature's name in one fixed sentence and passes it to the fatal exit, so callers need no
 * error path.
 */
#include "vorn/src/services/own_gpu/refusal.h"

#include "base/src/fatal.h"

namespace vorn::gpu::metal {

std::string refusal_text(std::string_view feature) {
  return "Vorn's Metal backend has no " + std::string(feature) +
         "; choose the stock back end with App::gpu_backend or VORN_GPU_BACKEND=soft";
}

void refuse(std::string_view feature) { vorn::fatal(refusal_text(feature)); }

}  // namespace vorn::gpu::metal
