#pragma once
// Size-bounded caches of text results, aged by commits. Entries used in the current or the
// previous commit always stay; older ones are kept, most recently used first, up to a budget.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"

namespace vorn::text::layout_cache {

constexpr uint32_t kBudget = 0x300000;  // bytes per cache

template <class T>
struct Entry {
  T value;
  uint64_t source = 0;     // shape key the value was made from
  uint32_t last_used = 0;  // commit number
  uint32_t bytes = 0;      // accounted size
};

// The accounted size of a result made from a text of `text_bytes` bytes.
inline uint32_t bytes_for(size_t text_bytes) {
  uint64_t b = uint64_t(text_bytes) * 64 + 2048;
  return b > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(b);
}

template <class T>
using Cache = vorn::FxHashMap<uint64_t, Entry<T>>;

// Removes old entries beyond the budget at commit `commit` (ages wrap modulo 2^32).
template <class T>
void evict(Cache<T>& cache, uint32_t commit) {
  uint64_t old_total = 0;
  for (const auto& [key, e] : cache) {
    if (uint32_t(commit - e.last_used) >= 2) old_total += e.bytes;
  }
  if (old_total <= kBudget) return;
  std::vector<std::pair<uint32_t, uint32_t>> items;  // (age, bytes)
  for (const auto& [key, e] : cache) {
    uint32_t age = commit - e.last_used;
    if (age >= 2) items.push_back({age, e.bytes});
  }
  std::sort(items.begin(), items.end());
  uint32_t cut_age = items.front().first;
  uint64_t kept_before = 0;
  if (items.front().second <= kBudget) {
    uint64_t total = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i == 0 || items[i].first != items[i - 1].first) kept_before = total;
      total += items[i].second;
      if (total > kBudget) {
        cut_age = items[i].first;
        break;
      }
    }
  }
  uint64_t remaining = kBudget - kept_before;
  for (auto it = cache.begin(); it != cache.end();) {
    uint32_t age = commit - it->second.last_used;
    bool remove = false;
    if (age >= 2 && age > cut_age) {
      remove = true;
    } else if (age >= 2 && age == cut_age) {
      if (it->second.bytes <= remaining) remaining -= it->second.bytes;
      else remove = true;
    }
    if (remove) cache.erase(it++);
    else ++it;
  }
}

}  // namespace vorn::text::layout_cache
