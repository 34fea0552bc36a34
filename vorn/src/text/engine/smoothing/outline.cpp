/*
 * Wraps a FreeType face and hands out plain data: outlines as Cmd lists, raw tables, names and
 * colour bitmaps. open builds the Impl that owns the library reference, the font bytes and the
 * face, and the other methods work through it. The face is shared mutable state: set_coords
 * changes what later outline calls return, and each glyph load overwrites the same glyph slot, so
 * results are copied out before returning.
 */
#include "vorn/src/text/engine/smoothing/outline.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "sys/font_collection/strikes.h"

#include <algorithm>
#include <cmath>

namespace vorn::text::macos::smoothing {

// One FreeType library a thread (a library is not shared between threads). Each face holds its
// library, so a face that outlives the thread that opened it, or is dropped during static
// destruction after the thread's own objects are gone, still closes against a live library.
struct FontFace::Library {
  FT_Library lib = nullptr;
  Library() { FT_Init_FreeType(&lib); }
  ~Library() { FT_Done_FreeType(lib); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  static std::shared_ptr<Library> of_this_thread() {
    // Created on the first call in a thread and shared by the faces opened there afterwards.
    thread_local std::shared_ptr<Library> lib = std::make_shared<Library>();
    return lib;
  }
};

struct FontFace::Impl {
  std::shared_ptr<Library> library;  // declared first: it goes after the face
  // FreeType reads from these bytes for as long as the face is open and makes no copy of them, so
  // they have to live in the same object.
  sys::font_collection::FontBytes data;
  FT_Face face = nullptr;
  ~Impl() {
    if (face) FT_Done_Face(face);
  }
};

FontFace::FontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontFace::~FontFace() = default;

// Returns null for empty data, a library that did not start, or bytes FreeType cannot open at this
// index.
std::unique_ptr<FontFace> FontFace::open(sys::font_collection::FontBytes data, uint32_t index) {
  if (!data || data->empty()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->data = std::move(data);
  impl->library = Library::of_this_thread();
  if (!impl->library->lib) return nullptr;
  if (FT_New_Memory_Face(impl->library->lib, impl->data->data(), FT_Long(impl->data->size()), FT_Long(index), &impl->face) != 0) {
    // Keeps ~Impl from closing a face that was never opened.
    impl->face = nullptr;
    return nullptr;
  }
  return std::unique_ptr<FontFace>(new FontFace(std::move(impl)));
}

uint32_t FontFace::units_per_em() const { return impl_->face->units_per_EM; }

// The setting stays on the face until the next call. An empty span passes a count of 0, which
// returns the axes to their defaults; a face without variations is left alone.
void FontFace::set_coords(std::span<const int16_t> coords) {
  if (!FT_HAS_MULTIPLE_MASTERS(impl_->face)) return;
  std::vector<FT_Fixed> fixed(coords.size());
  // For example, 1.0 is 16384 in 2.14 and becomes 65536 in 16.16.
  for (size_t i = 0; i < coords.size(); ++i) fixed[i] = FT_Fixed(coords[i]) * 4;  // 2.14 to 16.16
  FT_Set_Var_Blend_Coordinates(impl_->face, FT_UInt(fixed.size()), fixed.empty() ? nullptr : fixed.data());
}

std::optional<std::vector<Cmd>> FontFace::outline(uint32_t glyph, double factor) {
  FT_Face face = impl_->face;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return std::nullopt;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points == 0) return std::nullopt;
  struct Sink {
    std::vector<Cmd> cmds;
    double f;
    bool open = false;
    Point pt(const FT_Vector* v) const { return {double(v->x) * f, double(v->y) * f}; }
  } sink{{}, factor};
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* u) {
    auto* s = static_cast<Sink*>(u);
    // FreeType reports no end of contour, so the next move closes the one before it, and the last
    // is closed after the decomposition.
    if (s->open) s->cmds.push_back({Cmd::Close, {}});
    s->cmds.push_back({Cmd::Move, {s->pt(to)}});
    s->open = true;
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* u) {
    auto* s = static_cast<Sink*>(u);
    s->cmds.push_back({Cmd::Line, {s->pt(to)}});
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
    auto* s = static_cast<Sink*>(u);
    s->cmds.push_back({Cmd::Quad, {s->pt(c), s->pt(to)}});
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    auto* s = static_cast<Sink*>(u);
    s->cmds.push_back({Cmd::Cubic, {s->pt(c1), s->pt(c2), s->pt(to)}});
    return 0;
  };
  if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink) != 0) return std::nullopt;
  if (sink.open) sink.cmds.push_back({Cmd::Close, {}});
  return std::move(sink.cmds);
}

uint32_t FontFace::glyph_for(uint32_t code_point) const {
  FT_Face face = impl_->face;
  uint32_t g = FT_Get_Char_Index(face, code_point);
  // Symbol fonts keep their characters in a private range, so a miss for 0x41 is tried again as
  // 0xF041.
  if (g == 0 && face->charmap && face->charmap->encoding == FT_ENCODING_MS_SYMBOL)
    g = FT_Get_Char_Index(face, code_point + 0xF000);
  return g;
}

std::vector<uint8_t> FontFace::table(uint32_t tag) const {
  FT_ULong length = 0;
  // The first call, with no buffer, only asks for the length; the second fills the vector. A
  // missing table, an empty one and a failed read all give an empty result.
  if (FT_Load_Sfnt_Table(impl_->face, tag, 0, nullptr, &length) != 0 || length == 0) return {};
  std::vector<uint8_t> out(length);
  if (FT_Load_Sfnt_Table(impl_->face, tag, 0, out.data(), &length) != 0) return {};
  return out;
}

std::string FontFace::postscript_name() const {
  const char* name = FT_Get_Postscript_Name(impl_->face);
  return name ? name : "";
}

bool FontFace::has_color() const { return FT_HAS_COLOR(impl_->face); }

std::optional<FontFace::ColorImage> FontFace::color_image(uint32_t glyph, float px) {
  FT_Face face = impl_->face;
  // Written as !(px > 0) so that NaN is refused too.
  if (!FT_HAS_COLOR(face) || !(px > 0) || px > 4096) return std::nullopt;
  double strike = px;
  if (FT_IS_SCALABLE(face)) {
    // Sizes are in 1/64 units, and at 72 dpi a point equals a pixel: 20 px is passed as 1280. The
    // strike then equals px and no rescaling follows.
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(double(px) * 64)), 72, 72) != 0) return std::nullopt;
  } else if (face->num_fixed_sizes > 0) {
    const int best = sys::font_collection::nearest_strike(face, px);
    if (FT_Select_Size(face, best) != 0) return std::nullopt;
    strike = double(face->available_sizes[best].y_ppem) / 64;
  } else {
    return std::nullopt;
  }
  if (FT_Load_Glyph(face, glyph, FT_LOAD_COLOR | FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) return std::nullopt;
  const FT_Bitmap& bm = face->glyph->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.width == 0 || bm.rows == 0) return std::nullopt;
  // Premultiplied BGRA to straight RGBA, scaled from the strike to the asked size.
  const double k = double(px) / strike;
  ColorImage out;
  out.width = std::max<uint32_t>(1, uint32_t(std::lround(bm.width * k)));
  out.height = std::max<uint32_t>(1, uint32_t(std::lround(bm.rows * k)));
  out.left = int32_t(std::lround(face->glyph->bitmap_left * k));
  out.top = int32_t(std::lround(face->glyph->bitmap_top * k));
  out.rgba.assign(size_t(out.width) * out.height * 4, 0);
  for (uint32_t y = 0; y < out.height; ++y) {
    for (uint32_t x = 0; x < out.width; ++x) {
      // Box filter over the source pixels this one covers.
      uint32_t sx0 = uint32_t(x / k), sy0 = uint32_t(y / k);
      // At least one source column is taken even when enlarging, where the covered span can be
      // narrower than a pixel.
      uint32_t sx1 = std::max(sx0 + 1, std::min<uint32_t>(bm.width, uint32_t(std::ceil((x + 1) / k))));
      uint32_t sy1 = std::max(sy0 + 1, std::min<uint32_t>(bm.rows, uint32_t(std::ceil((y + 1) / k))));
      double acc[4] = {0, 0, 0, 0};
      uint32_t n = 0;
      for (uint32_t sy = sy0; sy < sy1 && sy < bm.rows; ++sy) {
        // Rows are stepped by pitch, in bytes, since a row may be longer than its pixels.
        const uint8_t* row = bm.buffer + ptrdiff_t(sy) * bm.pitch;
        for (uint32_t sx = sx0; sx < sx1 && sx < bm.width; ++sx, ++n) {
          for (int c = 0; c < 4; ++c) acc[c] += row[sx * 4 + c];
        }
      }
      // Rounding the size up can leave an edge pixel with no source; it keeps the transparent zero
      // from assign.
      if (n == 0) continue;
      double a = acc[3] / n;
      uint8_t* d = &out.rgba[(size_t(y) * out.width + x) * 4];
      d[3] = uint8_t(std::lround(a));
      // Fully transparent pixels stop here, which avoids dividing by zero alpha below.
      if (a <= 0) continue;
      // Index 2 - c swaps blue and red, and 255 / a undoes the premultiplication: an average of 64
      // at alpha 128 becomes 128.
      for (int c = 0; c < 3; ++c) d[c] = uint8_t(std::min(255.0, acc[2 - c] / n * 255 / a + 0.5));
    }
  }
  return out;
}

}  // namespace vorn::text::macos::smoothing
