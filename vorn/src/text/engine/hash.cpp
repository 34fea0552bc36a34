/*
 * Turns text, styling and layout inputs into 64-bit cache keys by feeding them one after another
 * into a Combiner, whose result depends on the order of the writes. The keys form a chain:
 * text_hash feeds shape_key, and a shape key is the starting value for break_key and elide_key.
 * Several inputs that cannot matter in a given mode are skipped or written as a fixed value, so
 * they do not split the cache.
 */
#include "vorn/src/text/engine/hash.h"

#include <bit>
#include <cstring>

namespace vorn::text::hash {

namespace {

constexpr uint64_t kPi = 0x243f6a8885a308d3ull;

// Multiplies to 128 bits and xors the two halves, so high bits of the product also reach the low
// bits of the result. A zero operand gives zero.
uint64_t fold2(uint64_t a, uint64_t b) {
  unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return uint64_t(p >> 64) ^ uint64_t(p);
}

uint64_t fold(uint64_t x) { return fold2(x, 0x9e3779b97f4a7c15ull); }

uint64_t load(const char* p, size_t n) {
  uint64_t v = 0;
  std::memcpy(&v, p, n);  // little-endian words
  return v;
}

}  // namespace

uint64_t digest(std::string_view bytes) {
  uint64_t s0 = 0x243f6a8885a308d3ull, s1 = 0x13198a2e03707344ull;
  const char* p = bytes.data();
  size_t n = bytes.size();
  if (n <= 16) {
    if (n >= 8) {
      // The two loads may overlap: for n = 10 they cover bytes 0-7 and 2-9, so each byte takes
      // part without a loop.
      s0 ^= load(p, 8);
      s1 ^= load(p + n - 8, 8);
    } else if (n >= 4) {
      s0 ^= load(p, 4);
      s1 ^= load(p + n - 4, 4);
    } else if (n > 0) {
      s0 ^= uint8_t(p[0]);
      // First, middle and last cover one to three bytes; for n = 2 the middle is p[1] again.
      s1 ^= (uint64_t(uint8_t(p[n - 1])) << 8) | uint8_t(p[n / 2]);
    }
  } else {
    size_t off = 0;
    // The strict test leaves 1 to 16 bytes over, and the tail then reads the last 16 of the whole
    // input: n = 32 mixes one block here and bytes 16-31 below.
    while (n - off > 16) {
      uint64_t x = load(p + off, 8), y = load(p + off + 8, 8);
      uint64_t t = fold2(s0 ^ x, 0xa4093822299f31d0ull ^ y);
      s0 = s1;
      s1 = t;
      off += 16;
    }
    s0 ^= load(p + n - 16, 8);
    s1 ^= load(p + n - 8, 8);
  }
  // The length separates inputs whose loads agree, such as "a" and "aa".
  uint64_t h = (fold2(s0, s1) ^ n) * 0xf1357aea2e62a9c5ull;
  return std::rotl(h, 26);
}

// Without kPi, a zero written to the initial zero state would leave it at zero.
void Combiner::write(uint64_t v) { state_ = fold(state_ ^ v ^ kPi); }
void Combiner::write_f32(float v) { write(std::bit_cast<uint32_t>(v)); }
void Combiner::write_str(std::string_view s) {
  write(digest(s) ^ uint64_t(s.size()));
  write(0xff);
}

bool has_blocks(std::span<const Block> blocks) {
  for (const Block& b : blocks) {
    if (b.kind != 0) return true;
  }
  return false;
}

uint64_t text_hash(std::string_view text, std::span<const Span> spans, const FontSpec& font, uint32_t flags,
                   float scale, float extra) {
  Combiner c;
  c.write_str(text);
  for (const Span& s : spans) {
    c.write(s.start);
    c.write(s.end);
    c.write(s.mono);
    // Writing the presence first keeps a span without a weight apart from one whose weight is 0.
    c.write(s.weight.has_value());
    c.write_f32(s.weight.value_or(0));
    c.write(s.size.has_value());
    c.write_f32(s.size.value_or(0));
    c.write(s.italic);
  }
  c.write_f32(font.size);
  c.write_f32(font.weight);
  c.write(uint64_t(font.family.kind));
  if (font.family.kind == Family::Kind::Named) c.write_str(font.family.name);
  c.write_f32(font.line_height);
  c.write_f32(font.letter_spacing);
  c.write_f32(scale);
  c.write(flags);
  if (flags & 1) c.write_f32(extra);
  c.write_str(font.variation_settings);
  c.write_str(font.feature_settings);
  c.write(uint32_t(font.optical_mode));
  // The size counts only in Fixed mode; otherwise a leftover value would split equal keys.
  c.write_f32(font.optical_mode == OpticalSize::Fixed ? font.optical_size : 0.0f);
  c.write(font.italic);
  return c.finish();
}

uint64_t shape_key(std::string_view text, std::span<const Span> spans, const FontSpec& font, bool no_wrap,
                   float scale, float extra, std::span<const PillChip> pills, bool concealed) {
  uint64_t key = text_hash(text, spans, font, 0, scale, extra);
  if (pills.empty() && !no_wrap && !concealed) return key;
  Combiner c;
  c.write(key);
  c.write(no_wrap);
  c.write(concealed);
  for (const PillChip& p : pills) {
    c.write(p.start);
    c.write(p.end);
    c.write(p.icon != nullptr);
    c.write(p.bare.has_value());
    if (p.bare) {
      c.write_f32(p.bare->first);
      c.write_f32(p.bare->second);
    }
  }
  return c.finish();
}

namespace {
void write_blocks(Combiner& c, std::span<const Block> blocks) {
  bool present = has_blocks(blocks);
  c.write(present);
  if (!present) return;
  c.write(blocks.size());
  for (const Block& b : blocks) {
    c.write(b.kind);
    // For other kinds the level is ignored, so blocks differing only there share a key.
    if (b.kind == 1 || b.kind == 2) c.write(b.level);
  }
}
}  // namespace

uint64_t break_key(uint64_t shape, std::optional<float> width, uint8_t align, std::span<const Block> blocks,
                   bool avoid_orphans) {
  avoid_orphans = avoid_orphans && width;  // a text that does not wrap has no orphans
  if (!width && align == 0 && !has_blocks(blocks)) return shape;
  Combiner c;
  c.write(shape);
  c.write(width.has_value());
  if (width) c.write_f32(*width);
  c.write(align);
  write_blocks(c, blocks);
  if (avoid_orphans) c.write(uint8_t{1});
  return c.finish();
}

uint64_t elide_key(uint64_t shape, uint8_t clamp, uint64_t limit, uint8_t mode, std::span<const Block> blocks,
                   float width) {
  Combiner c;
  c.write(shape);
  c.write(clamp);
  c.write(limit);
  c.write_f32(width);
  c.write(mode);
  write_blocks(c, blocks);
  return c.finish();
}

}  // namespace vorn::text::hash
