/*
 * Builds a timestamp query set around one Metal counter sample buffer. The other two query types
 * are refused before the device is asked for anything, and each failure after that is fatal, so a
 * returned set holds a buffer.
 */
#include "vorn/src/services/own_gpu/query.h"

#include <algorithm>
#include <variant>

#include "base/src/fatal.h"
#include "vorn/src/services/own_gpu/refusal.h"

namespace vorn::gpu::metal::query {

QuerySet QuerySet::create(device::Shared& shared, QueryType type, std::uint32_t count, const std::string&) {
  if (type == QueryType::Occlusion) refuse("occlusion queries");
  if (type == QueryType::PipelineStatistics) refuse("pipeline statistics queries");
  const auto sets = shared.device->counter_sets();
  if (!sets) vorn::fatal("Metal counter sets");
  if (std::find(sets->begin(), sets->end(), "timestamp") == sets->end()) vorn::fatal("a Metal timestamp counter set");
  // A count of 0 still asks for one sample, so an empty set gets a buffer too.
  auto made = shared.device->new_counter_sample_buffer("timestamp", std::max(count, 1u));
  if (auto* error = std::get_if<std::string>(&made)) vorn::fatal("a Metal counter sample buffer: " + *error);
  auto raw = std::make_shared<QueryRaw>();
  raw->samples = std::get<std::shared_ptr<::metal::CounterSampleBuffer>>(made);
  return QuerySet{raw};
}

}  // namespace vorn::gpu::metal::query
