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

// Sorts `keys`, with `spare` as room of the same size. Every byte's counts are taken in one
// read of the keys: a pass moves keys, not their bytes, so the counts hold for every pass.
inline void sort_keys(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& spare) {
  if (keys.empty()) return;
  spare.resize(keys.size());
  std::array<std::array<std::uint32_t, 256>, 8> counts{};
  for (const std::uint64_t k : keys) {
    for (int b = 0; b < 8; ++b) ++counts[b][(k >> (8 * b)) & 0xFF];
  }
  for (int b = 0; b < 8; ++b) {
    const int shift = 8 * b;
    std::array<std::uint32_t, 256>& starts = counts[b];
    if (starts[(keys[0] >> shift) & 0xFF] == keys.size()) continue;  // one value: the order stands
    std::uint32_t at = 0;
    for (std::uint32_t& s : starts) at += std::exchange(s, at);
    for (const std::uint64_t k : keys) spare[starts[(k >> shift) & 0xFF]++] = k;
    keys.swap(spare);
  }
}

}  // namespace gpu::cpu
