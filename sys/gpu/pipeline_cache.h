#pragma once
// Pipeline caches: a back end may keep what it compiled for a device's pipelines in one, so that
// a later run can hand the data back and skip the compilation. The stock back end compiles
// nothing (its kernels are built in), so its caches hold nothing; a custom back end takes caches
// by implementing `CustomPipelineCaches` beside its `CustomDevice`, and refuses them otherwise.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sys/gpu/gpu.h"

namespace gpu {

struct PipelineCacheDescriptor {
  std::string label;
  std::span<const std::uint8_t> data;  // what an earlier run's cache held
  bool fallback = true;                // data the back end can't use is ignored, not an error
};

class CustomPipelineCache : public CustomObject {
 public:
  // What the cache holds for a later run; none when it keeps nothing.
  virtual std::optional<std::vector<std::uint8_t>> data() const = 0;
};

class CustomPipelineCaches {
 public:
  virtual ~CustomPipelineCaches() = default;
  virtual std::shared_ptr<CustomPipelineCache> create_pipeline_cache(const PipelineCacheDescriptor& desc) = 0;
};

class PipelineCache {
 public:
  PipelineCache() = default;
  explicit PipelineCache(std::shared_ptr<CustomPipelineCache> custom) : custom_(std::move(custom)) {}
  std::optional<std::vector<std::uint8_t>> data() const;
  CustomPipelineCache* custom() const { return custom_.get(); }

 private:
  std::shared_ptr<CustomPipelineCache> custom_;
};

PipelineCache create_pipeline_cache(const Device& device, const PipelineCacheDescriptor& desc);

}  // namespace gpu
