#pragma once
// The render record: everything the framework draws in a frame is one flat list of these 128-byte
// records in paint order. The renderer writes them, the uber-quad shader reads them as an
// instance-rate vertex buffer and the CPU kernels ported from it read the same bytes, so the
// fields, the kinds and the WGSL struct the shaders declare for them are kept here together: a
// change to the record is a change to all three.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gpu::render_record {

using Vec4 = std::array<float, 4>;
using Words = std::array<std::uint32_t, 4>;

// The clip of a record that has none.
inline constexpr Vec4 UNCLIPPED = {-1000000.0f, -1000000.0f, 1000000.0f, 1000000.0f};

struct Record {
  Vec4 rect{};    // x, y, width, height in device pixels
  Vec4 radii{};   // top-left, top-right, bottom-right, bottom-left; negative = continuous
  Vec4 fill{};    // premultiplied linear RGBA
  Vec4 border{};  // second premultiplied colour, or geometry per kind
  Vec4 params{};  // y is the kind
  Vec4 uv{};
  Vec4 clip = UNCLIPPED;  // x0, y0, x1, y1
  Words fade{};           // packed fades (x, y, z) and clip radii (w)

  friend bool operator==(const Record&, const Record&) = default;
};
static_assert(sizeof(Record) == 128, "the GPU reads records with a 128-byte stride");

// What a record draws: a whole number in `params[1]`, kept as the float the record carries (the
// shader takes any value within 0.5 of it). Kinds 9, 12 and 13 cover no pixels of their own: a
// layer's end, an effect the renderer runs between draws, a backdrop blur drawn by its own passes.
namespace kind {
inline constexpr float ROUNDED = 0, SHADOW = 1, GLYPH = 2, INSET_SHADOW = 3, GRADIENT = 4, STROKE = 5, TRIANGLE = 6,
                       IMAGE = 7, LAYER_BEGIN = 8, LAYER_END = 9, DASHED = 10, GRADIENT_STOP = 11, EFFECT = 12,
                       BACKDROP_BLUR = 13;
inline constexpr float LAST = BACKDROP_BLUR;
}  // namespace kind

// One field as the vertex stage declares it: its name, its WGSL type, where it lies.
struct Field {
  std::string_view name;
  std::string_view wgsl_type;
  std::size_t offset;
};
inline constexpr Field FIELDS[] = {
    {"rect", "vec4<f32>", offsetof(Record, rect)},     {"radii", "vec4<f32>", offsetof(Record, radii)},
    {"fill", "vec4<f32>", offsetof(Record, fill)},     {"border", "vec4<f32>", offsetof(Record, border)},
    {"params", "vec4<f32>", offsetof(Record, params)}, {"uv", "vec4<f32>", offsetof(Record, uv)},
    {"clip", "vec4<f32>", offsetof(Record, clip)},     {"fade", "vec4<u32>", offsetof(Record, fade)},
};

// The fields follow each other 16 bytes apart and fill the record, so location n is at 16 n.
constexpr bool fields_fill_record() {
  std::size_t at = 0;
  for (const Field& f : FIELDS) {
    if (f.offset != at) return false;
    at += 16;
  }
  return at == sizeof(Record);
}
static_assert(fields_fill_record(), "every record field is listed, in order, for the shaders");

// The WGSL struct of the vertex stage's per-instance input, `struct Record { @location(0) rect:
// vec4<f32>, … };`, followed by a newline.
inline std::string wgsl_struct() {
  std::string text = "struct Record {\n";
  for (std::size_t i = 0; i < std::size(FIELDS); ++i) {
    text += "  @location(" + std::to_string(i) + ") ";
    text += FIELDS[i].name;
    text += ": ";
    text += FIELDS[i].wgsl_type;
    text += ",\n";
  }
  text += "};\n";
  return text;
}

}  // namespace gpu::render_record
