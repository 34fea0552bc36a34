#pragma once
// Finding what changed in the record list since the GPU last received it.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "vorn/src/render/renderer/instance.h"

namespace vorn::render::upload {

// True when the first min(len a, len b) records are byte-identical.
bool same(std::span<const Instance> a, std::span<const Instance> b);

struct Sync {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stretches;  // [start, end) to write
  bool changed = false;  // the list's structure changed (count or a params group)
};

// Brings `shadow` in line with `records` and names the stretches of records to write: 64-record
// chunks compared whole, differing stretches closer than 64 records merged.
Sync sync(std::vector<Instance>& shadow, std::span<const Instance> records);

}  // namespace vorn::render::upload
