#pragma once
// The 64-bit keys of the text caches: one pass over everything that changes a result, so equal
// keys mean a cached result can be reused unchanged. Keys never leave the process.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "vorn/src/text/engine/font_spec.h"

namespace vorn::text::hash {

class Combiner {
 public:
  void write(uint64_t v);
  void write_f32(float v);
  void write_str(std::string_view s);
  uint64_t finish() const { return state_; }

 private:
  uint64_t state_ = 0;
};

// The FxHash byte digest used for strings inside keys.
uint64_t digest(std::string_view bytes);

uint64_t text_hash(std::string_view text, std::span<const Span> spans, const FontSpec& font, uint32_t flags,
                   float scale, float extra);
uint64_t shape_key(std::string_view text, std::span<const Span> spans, const FontSpec& font, bool no_wrap,
                   float scale, float extra, std::span<const PillChip> pills, bool concealed = false);
// Blocks take part only when one of them has a non-zero kind; the orphan rule only when on.
uint64_t break_key(uint64_t shape, std::optional<float> width, uint8_t align, std::span<const Block> blocks,
                   bool avoid_orphans = false);
uint64_t elide_key(uint64_t shape, uint8_t clamp, uint64_t limit, uint8_t mode, std::span<const Block> blocks,
                   float width);

bool has_blocks(std::span<const Block> blocks);

}  // namespace vorn::text::hash
