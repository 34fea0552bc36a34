/*
 * Creation hands the descriptor to the device's custom back end, and reads go to the cache it
 * returned.
 */
#include "sys/gpu/pipeline_cache.h"

namespace gpu {

std::optional<std::vector<std::uint8_t>> PipelineCache::data() const {
  // Null for a stock device's cache, and also when the back end returned a null pointer.
  if (!custom_) return std::nullopt;
  return custom_->data();
}

PipelineCache create_pipeline_cache(const Device& device, const PipelineCacheDescriptor& desc) {
  CustomDevice* custom = device.custom();
  if (!custom) return PipelineCache();
  auto* caches = dynamic_cast<CustomPipelineCaches*>(custom);
  if (!caches) {
    custom->refuse("pipeline caches");
    return PipelineCache();
  }
  return PipelineCache(caches->create_pipeline_cache(desc));
}

}  // namespace gpu
