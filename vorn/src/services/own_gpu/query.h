#pragma once
// Query sets of the Metal back end: only timestamps, held in a counter sample buffer.
#include <cstdint>
#include <memory>
#include <string>

#include "vorn/src/services/own_gpu/device.h"

namespace vorn::gpu::metal::query {

enum class QueryType : std::uint8_t { Timestamp, Occlusion, PipelineStatistics };

struct QueryRaw {
  std::shared_ptr<::metal::CounterSampleBuffer> samples;
};

struct QuerySet {
  std::shared_ptr<QueryRaw> raw;
  static QuerySet create(device::Shared& shared, QueryType type, std::uint32_t count, const std::string& label);
};

}  // namespace vorn::gpu::metal::query
