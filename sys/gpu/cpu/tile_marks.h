#pragma once
// Marks: everything that decides a tile's texels, folded into 64 bits, so that a pass can leave
// alone the tiles whose marks match those they hold. A mark is never 0; 0 stands for "unknown"
// and matches nothing.
#include <cstdint>
#include <span>

#include "sys/gpu/cpu/kernel.h"

namespace gpu::cpu {

class Mark {
 public:
  Mark() = default;
  explicit Mark(std::uint64_t seed) : h_(seed) {}
  Mark& add(std::uint64_t v) {
    h_ = mix(h_ ^ v, 0xe7037ed1a0b428dbull);
    return *this;
  }
  Mark& add_float(float v);
  Mark& add_bytes(std::span<const std::uint8_t> bytes);
  std::uint64_t value() const { return h_ ? h_ : 1; }

 private:
  // The high and low halves of the 128-bit product, folded: every input bit reaches every
  // output bit.
  static std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a ^ 0xa0761d6478bd642full) * (b ^ 0x8ebc6af09c88c6e3ull);
    return std::uint64_t(p) ^ std::uint64_t(p >> 64);
  }
  std::uint64_t h_ = 0x9e3779b97f4a7c15ull;
};

// What every item of a draw shares: the pipeline's module, entries, constants and blend, the
// viewport and scissor, the bytes of each bound uniform buffer as the draw sees them, and (with
// `textures`) each bound texture's serial and version. 0 when such a texture is unknown.
std::uint64_t draw_mark(const DrawContext& ctx, bool textures);

// The draw's vertex and instance ranges and their bytes, for kernels that cannot mark an item
// alone.
std::uint64_t vertex_mark(const DrawContext& ctx);

}  // namespace gpu::cpu
