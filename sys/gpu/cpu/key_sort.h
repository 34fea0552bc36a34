#pragma once
// 64-bit keys sorted into increasing order by their bytes, lowest byte first, each byte a stable
// counting pass; a byte every key shares takes no pass. A pass's tiles, each one key (its cost's
// bits above its index), sort so in a few passes over a thousand keys where comparisons took
// tens of microseconds on the thread every other thread waited for.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace gpu::cpu {

// Sorts `keys`, with `spare` as room of the same size.
inline void sort_keys(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& spare) {
  spare.resize(keys.size());
  std::array<std::size_t, 256> starts;
  for (int shift = 0; shift < 64; shift += 8) {
    starts.fill(0);
    for (const std::uint64_t k : keys) ++starts[(k >> shift) & 0xFF];
    if (starts[keys.empty() ? 0 : (keys[0] >> shift) & 0xFF] == keys.size()) continue;  // one value: the order stands
    std::size_t at = 0;
    for (std::size_t& s : starts) at += std::exchange(s, at);
    for (const std::uint64_t k : keys) spare[starts[(k >> shift) & 0xFF]++] = k;
    keys.swap(spare);
  }
}

}  // namespace gpu::cpu
