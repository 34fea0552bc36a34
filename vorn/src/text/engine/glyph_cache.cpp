/*
 * Manages the memory of cached glyph entries. Each frame start removes entries whose layout has
 * expired and, once over budget, the least recently drawn ones; forget removes those of a single
 * layout at once. Entries of expired or forgotten layouts pass through retire, which may keep one
 * set of buffers for reuse until the following frame start.
 */
#include "vorn/src/text/engine/glyph_cache.h"

#include <algorithm>

namespace vorn::text::glyph_cache {

namespace {
constexpr uint64_t kHigh = 8388608;  // 8 MiB
constexpr uint64_t kLow = 6291456;   // 6 MiB
constexpr size_t kMaxEntries = 4096;
constexpr size_t kTrimEntries = 3072;
}  // namespace

uint64_t ink_hash(std::span<const uint8_t> inks) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : inks) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

void Entry::clear(size_t line_count) {
  lines.assign(line_count, {kUnbuilt, kUnbuilt});
  glyphs.clear();
  runs.clear();
  coords.clear();
}

uint64_t Entry::accounted() const {
  // Counts capacity rather than size, since cleared vectors keep their memory.
  return inks.capacity() + 8 * lines.capacity() + 64 * runs.capacity() + 56 * glyphs.capacity() +
         2 * coords.capacity() + 528;
}

void retire(std::optional<Entry>& spare, Entry&& entry) {
  if (56 * entry.glyphs.capacity() > 2097152) return;
  if (spare && spare->glyphs.capacity() >= entry.glyphs.capacity()) return;
  entry.layout.reset();
  spare = std::move(entry);
}

void GlyphCache::begin_frame() {
  spare.reset();
  frame += 1;
  bool removed = false;
  for (auto it = map.begin(); it != map.end();) {
    if (it->second.layout.expired()) {
      retire(spare, std::move(it->second));
      map.erase(it++);
      removed = true;
    } else {
      ++it;
    }
  }
  if (removed) {
    // Retired entries were not subtracted one by one, so the total is summed afresh.
    bytes = 0;
    for (const auto& [key, e] : map) bytes += e.accounted();
  }
  if (bytes <= kHigh && map.size() <= kMaxEntries) return;
  std::vector<std::pair<uint64_t, Key>> order;
  order.reserve(map.size());
  for (const auto& [key, e] : map) order.push_back({e.last, key});
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [last, key] : order) {
    // Trimming starts above 8 MiB or 4096 entries but goes on down to 6 MiB and 3072, so a cache
    // near the limit is not sorted and trimmed on every frame.
    if (bytes <= kLow && map.size() <= kTrimEntries) break;
    auto it = map.find(key);
    bytes -= std::min(bytes, it->second.accounted());
    map.erase(it);
  }
}

void GlyphCache::forget(const sys::paragraph::Layout* layout) {
  for (auto it = map.begin(); it != map.end();) {
    if (it->first.layout == reinterpret_cast<uintptr_t>(layout)) {
      // The clamp keeps the unsigned total from wrapping below zero.
      bytes -= std::min(bytes, it->second.accounted());
      retire(spare, std::move(it->second));
      map.erase(it++);
    } else {
      ++it;
    }
  }
}

}  // namespace vorn::text::glyph_cache
