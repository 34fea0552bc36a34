#pragma once
// Per-layout cache of emitted glyphs: the shaped glyph list of every line already drawn with each
// glyph's last atlas placement and phases, so that redrawing a band of a known layout is a walk
// over flat records. Only glyphs whose phase changed or whose placement was invalidated go
// through emission again.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sys/paragraph/layout.h"
#include "base/src/fx_hash.h"
#include "vorn/src/text/engine/atlas.h"
#include "vorn/src/text/engine/glyph_emit.h"

namespace vorn::text::glyph_cache {

struct Glyph {
  uint32_t id = 0;
  float pen = 0;             // run offset plus the advances before it, layout units
  float offset[2] = {0, 0};  // the glyph's own x and y offsets
  uint32_t text_index = 0;
  atlas::AtlasGlyph placement;
  uint16_t run = 0;
  uint16_t phase = 0;        // y_phase * 256 + x_phase of the last emission
  uint8_t state = 0;         // 0 unresolved, 1 placed, 2 empty
};

struct Key {
  uintptr_t layout = 0;
  uint64_t inks = 0;
  uint8_t flags = 0;
  bool operator==(const Key&) const = default;
  friend void fx_hash_value(vorn::FxState& s, const Key& k) {
    s.add(k.layout);
    s.add(k.inks);
    s.add(k.flags);
  }
};

struct RunRecord {
  glyph_emit::Face face;
  uint32_t coords_start = 0, coords_end = 0;
};

constexpr uint32_t kUnbuilt = 0xFFFFFFFFu;
constexpr size_t kMaxGlyphs = 37449;  // 56-byte records: 2 MiB

struct Entry {
  std::vector<uint8_t> inks;
  std::vector<std::pair<uint32_t, uint32_t>> lines;
  std::vector<Glyph> glyphs;
  std::vector<RunRecord> runs;
  std::vector<int16_t> coords;
  std::weak_ptr<sys::paragraph::Layout> layout;
  uint64_t generation = 0;
  uint64_t last = 0;
  float scale = 1;
  bool with_indices = false;

  // Every line unbuilt, glyphs, runs and coordinates emptied; capacity kept.
  void clear(size_t line_count);
  uint64_t accounted() const;
};

struct GlyphCache {
  std::optional<Entry> spare;
  vorn::FxHashMap<Key, Entry> map;
  uint64_t bytes = 0;
  uint64_t frame = 0;

  // Drops the spare, ages the entries, retires those of dropped layouts and trims to budget.
  void begin_frame();
  // Removes every entry of one layout (it is being broken again in place).
  void forget(const sys::paragraph::Layout* layout);
};

// Keeps a leaving entry's buffers as the spare when they are small enough and larger than the
// spare's; otherwise drops it.
void retire(std::optional<Entry>& spare, Entry&& entry);

uint64_t ink_hash(std::span<const uint8_t> inks);

}  // namespace vorn::text::glyph_cache
