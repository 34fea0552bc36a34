// atlas-probe: emits a text through the text system at several sizes and writes what the glyph
// atlas holds, so that a person can look at the rasteriser's output.
//
//   atlas-probe TEXT [--out DIR] [--icons] [--system-fonts]
//
// Writes DIR/glyph-atlas.png (page 0, cropped to the rows in use, white coverage on black),
// DIR/glyph-text.png (the emitted quads drawn dark on light at their positions, colour glyphs
// in their own colours) and
// DIR/image-atlas.png (page 0 of an image atlas holding sample colour icons and a whole SVG
// document at several sizes, cropped to the rows in use, over a grey checkerboard so that
// transparency shows). With --icons, sample single-colour icons join the glyph atlas at three
// sizes and DIR/color-icons.png shows the sample colour icons side by side. With --system-fonts
// the text system is built as the application builds it, over the installed fonts (CJK, symbol
// and emoji families); without it only Geist and Geist Mono are known.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/src/help_option.h"
#include "base/src/output_file.h"
#include "vorn/src/core/image/svg.h"
#include "vorn/src/core/pixels/image_atlas.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/src/text/engine/icon.h"
#include "vorn/src/text/engine/testing/geist.h"
#include "vorn/src/text/engine/text_system.h"

namespace {

// The text is set on one line at six sizes up to 40 px and drawn whole into glyph-text.png:
// 1024 bytes make a picture of at most about 40,000 x 200 pixels (32 MB), where a text of any
// length would take memory in proportion to its width.
constexpr size_t kMaxTextBytes = 1024;

constexpr const char* kUsage = "usage: atlas-probe TEXT [--out DIR] [--icons] [--system-fonts]";

int usage(const char* message) {
  std::fprintf(stderr, "vorn: atlas-probe: %s\n%s\n", message, kUsage);
  return 2;
}

// Writes 8-bit grey (one channel) or RGBA (four) rows as a PNG output file.
bool write_png(const std::string& path, uint32_t width, uint32_t height, int channels, const uint8_t* pixels) {
  auto written = vorn::write_output_file(path, [&](std::FILE* f) -> std::string {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      return "the PNG encoder failed";
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y)
      png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * width * size_t(channels)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
  });
  if (!written) std::fprintf(stderr, "vorn: atlas-probe: %s\n", written.error().c_str());
  return bool(written);
}

// A small landscape: sky, sun, two hills and a house, 32 x 24 units.
constexpr std::string_view kScene =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"24\">"
    "<rect width=\"32\" height=\"24\" rx=\"3\" fill=\"#8ecdf5\"/>"
    "<circle cx=\"25\" cy=\"6\" r=\"3.5\" fill=\"#ffd23f\"/>"
    "<path d=\"M0 18 Q8 10 16 18 T32 16 V24 H0 Z\" fill=\"#3f9b4f\"/>"
    "<path d=\"M7 19 V13 L11 9.5 L15 13 V19 Z\" fill=\"#f4efe6\" stroke=\"#7a3b2e\" stroke-width=\"0.8\"/>"
    "<rect x=\"10\" y=\"15\" width=\"2\" height=\"4\" fill=\"#7a3b2e\"/></svg>";

// Page 0 of the image atlas, cropped to its shelves and laid over a checkerboard.
bool write_image_page(const std::string& path, const vorn::pixels::ImagePage& page) {
  const uint32_t rows = std::max<uint32_t>(std::min(page.shelf_y + page.shelf_height, page.height), 1);
  std::vector<uint8_t> out(size_t(page.width) * rows * 4);
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < page.width; ++x) {
      const uint8_t* s = &page.rgba[(size_t(y) * page.width + x) * 4];
      uint8_t* d = &out[(size_t(y) * page.width + x) * 4];
      const int back = ((x / 8 + y / 8) % 2) ? 150 : 110;
      for (int k = 0; k < 3; ++k) d[k] = uint8_t((s[k] * s[3] + back * (255 - s[3]) + 127) / 255);
      d[3] = 255;
    }
  }
  return write_png(path, page.width, rows, 4, out.data());
}

}  // namespace

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  std::string text, out = ".";
  bool icons = false, system_fonts = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--out" && i + 1 < argc) out = argv[++i];
    else if (a == "--icons") icons = true;
    else if (a == "--system-fonts") system_fonts = true;
    else if (a.starts_with("--")) return usage("unknown option");
    else if (text.empty()) text = a;
    else return usage("one text only");
  }
  if (text.empty()) return usage("no text given");
  if (text.size() > kMaxTextBytes)
    return usage(fmt::format("the text holds {} bytes; at most {} are drawn", text.size(), kMaxTextBytes).c_str());
  if (out.empty()) return usage("the output folder is empty");
  for (const char* name : {"glyph-atlas.png", "glyph-text.png", "image-atlas.png", "color-icons.png"}) {
    if (!icons && std::string_view(name) == "color-icons.png") continue;
    if (auto place = vorn::check_output_path(out + "/" + name); !place) return usage(place.error().c_str());
  }

  namespace geist = vorn::text::geist;
  vorn::text::TextSystem::Options options;
  if (!system_fonts) options.system_files = std::vector<sys::font_collection::FontFile>{};
  vorn::text::TextSystem ts = vorn::text::TextSystem::for_window({geist::font(geist::kSans), geist::font(geist::kMono)},
                            {"Geist", "Geist Mono"}, std::move(options));
  ts.begin_frame_pinned(0);
  vorn::color::Color ink{0.05f, 0.05f, 0.05f, 1};
  ts.set_glyph_inks(ink, {});

  static const vorn::text::icon::Icon kMono[] = {
      {"chevron-down", "<path d=\"M4 6l4 4 4-4\" stroke=\"currentColor\" stroke-width=\"1.5\" stroke-linecap=\"round\" stroke-linejoin=\"round\" fill=\"none\"/>", 16},
      {"check", "<path d=\"M3 8.5l3 3 7-7\" stroke=\"currentColor\" stroke-width=\"2\" fill=\"none\"/>", 16},
      {"dot-ring", "<circle cx=\"8\" cy=\"8\" r=\"6\" stroke=\"currentColor\" stroke-width=\"1.5\"/><circle cx=\"8\" cy=\"8\" r=\"2.5\"/>", 16},
      {"card", "<rect x=\"1.5\" y=\"3\" width=\"13\" height=\"10\" rx=\"2\" stroke=\"currentColor\" stroke-width=\"1.5\"/><line x1=\"1.5\" y1=\"6.5\" x2=\"14.5\" y2=\"6.5\" stroke=\"currentColor\" stroke-width=\"1.5\"/>", 16},
  };
  static const vorn::text::icon::Icon kColor[] = {
      {"flag", "<rect x=\"1\" y=\"3\" width=\"14\" height=\"10\" rx=\"1\" fill=\"#d33\"/><circle cx=\"8\" cy=\"8\" r=\"3\" fill=\"#ffffff\"/>", 16},
      {"badge", "<circle cx=\"8\" cy=\"8\" r=\"7\" fill=\"currentColor\"/><path d=\"M5 8l2 2 4-4\" stroke=\"#ffffff\" stroke-width=\"1.6\" fill=\"none\"/>", 16},
      {"gradient", "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#2a6\"/><stop offset=\"1\" stop-color=\"#26f\"/></linearGradient></defs><rect width=\"16\" height=\"16\" rx=\"4\" fill=\"url(#g)\"/>", 16},
  };
  if (icons) {
    for (uint32_t size : {16u, 24u, 48u}) {
      for (const auto& icon : kMono) (void)ts.icon_quad(icon, size, 0, 0);
    }
  }

  // The text at several pixel sizes, one line each, stacked.
  std::vector<vorn::text::atlas::GlyphQuad> quads;
  float y = 8, width = 0;
  for (float size : {9.0f, 12.0f, 13.0f, 16.0f, 24.0f, 40.0f}) {
    vorn::text::LayoutRequest r;
    r.text = text;
    r.font.size = size;
    r.cached = false;
    vorn::text::SharedLayout layout = ts.layout_keyed(r);
    ts.glyphs_for_layout(*layout, 8, y, false, quads);
    y += layout->height() + 4;
    width = std::max(width, layout->width() + 16);
  }

  const auto& page = ts.atlas().page(0);
  uint32_t rows = std::min<uint32_t>(page.shelf_y + page.shelf_height + 2, vorn::text::atlas::kPageSide);
  uint32_t cols = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = vorn::text::atlas::kPageSide; c-- > 0;) {
      if (page.pixels[size_t(r) * vorn::text::atlas::kPageSide + c]) {
        cols = std::max(cols, c + 2);
        break;
      }
    }
  }
  cols = std::max<uint32_t>(cols, 1);
  std::vector<uint8_t> crop(size_t(cols) * rows);
  for (uint32_t r = 0; r < rows; ++r)
    std::memcpy(&crop[size_t(r) * cols], &page.pixels[size_t(r) * vorn::text::atlas::kPageSide], cols);
  if (!write_png(out + "/glyph-atlas.png", cols, rows, 1, crop.data())) return usage("cannot write the atlas PNG");

  // Draw the quads: coverage blended dark over light, colour glyphs scaled into their quads.
  uint32_t w = uint32_t(std::ceil(width)), h = uint32_t(std::ceil(y + 8));
  std::vector<uint8_t> canvas(size_t(w) * h * 4, 255);
  for (const auto& q : quads) {
    if (q.color != 0) {
      if (q.color > ts.color_glyph_images().size()) continue;
      ts.color_glyph_images()[q.color - 1].with_frame([&](const vorn::pixels::Frame& f) {
        for (uint32_t j = 0; j < uint32_t(q.h); ++j) {
          for (uint32_t i = 0; i < uint32_t(q.w); ++i) {
            int64_t dx = int64_t(q.x) + i, dy = int64_t(q.y) + j;
            if (dx < 0 || dy < 0 || dx >= w || dy >= h) continue;
            uint32_t sx = std::min(f.width - 1, uint32_t(i * f.width / uint32_t(q.w)));
            uint32_t sy = std::min(f.height - 1, uint32_t(j * f.height / uint32_t(q.h)));
            const uint8_t* s = &f.rgba[(size_t(sy) * f.width + sx) * 4];
            uint8_t* p = &canvas[(size_t(dy) * w + size_t(dx)) * 4];
            for (int k = 0; k < 3; ++k) p[k] = uint8_t((s[k] * s[3] + p[k] * (255 - s[3])) / 255);
          }
        }
      });
      continue;
    }
    uint32_t page_index = uint32_t(q.v) / vorn::text::atlas::kPageSide;
    const auto& src = ts.atlas().page(page_index);
    uint32_t sy0 = uint32_t(q.v) - page_index * vorn::text::atlas::kPageSide;
    for (uint32_t j = 0; j < uint32_t(q.h); ++j) {
      for (uint32_t i = 0; i < uint32_t(q.w); ++i) {
        int64_t dx = int64_t(q.x) + i, dy = int64_t(q.y) + j;
        if (dx < 0 || dy < 0 || dx >= w || dy >= h) continue;
        uint8_t a = src.pixels[size_t(sy0 + j) * vorn::text::atlas::kPageSide + uint32_t(q.u) + i];
        uint8_t* p = &canvas[(size_t(dy) * w + size_t(dx)) * 4];
        for (int k = 0; k < 3; ++k) p[k] = uint8_t(p[k] - (p[k] - 13) * a / 255);
      }
    }
  }
  if (!write_png(out + "/glyph-text.png", w, h, 4, canvas.data())) return usage("cannot write the text PNG");
  std::printf("glyph atlas: %u x %u, %zu quads, %u pages\n", cols, rows, quads.size(), unsigned(ts.atlas().page_count()));

  // The image atlas: the colour icons at four sizes, the scene at three, and the scene once more
  // with pre-scaled levels, drawn at 70 pixels so that the 128-pixel level is the one copied.
  vorn::pixels::ImageAtlas images;
  uint32_t placed = 0;
  auto place = [&](const vorn::pixels::Pixels& p, float w, float h) {
    auto at = images.place(p, w, h);
    if (!at) return;
    ++placed;
    std::printf("  image %llu: %u x %u at (%u, %u) on page %llu%s\n", (unsigned long long)p.id(), at->width, at->height,
                at->x, at->y, (unsigned long long)at->page, at->from_level ? " (pre-scaled level)" : "");
  };
  std::printf("image atlas:\n");
  for (uint32_t side : {16u, 32u, 64u, 128u}) {
    for (const auto& icon : kColor) {
      if (const vorn::pixels::Pixels* p = ts.color_icon(icon, side, {0.1f, 0.3f, 0.9f, 1})) place(*p, float(side), float(side));
    }
  }
  const std::span<const uint8_t> scene(reinterpret_cast<const uint8_t*>(kScene.data()), kScene.size());
  for (uint32_t side : {48u, 96u, 256u}) {
    auto rgba = vorn::image::svg_rgba(scene, side);
    if (!rgba) return usage(rgba.error().c_str());
    auto p = vorn::pixels::Pixels::make(rgba->width, rgba->height, std::move(rgba->bytes));
    place(p, float(side), float(side) * 0.75f);
  }
  {
    vorn::pixels::Pixels leveled;
    std::vector<vorn::pixels::Level> levels;
    for (uint32_t side : {256u, 128u, 64u}) {
      auto rgba = vorn::image::svg_rgba(scene, side);
      if (!rgba) return usage(rgba.error().c_str());
      if (side == 256) leveled.set(rgba->width, rgba->height, rgba->bytes);
      levels.push_back({std::move(rgba->bytes), rgba->width, rgba->height});
    }
    leveled.set_levels(std::move(levels));
    place(leveled, 70, 52.5f);
  }
  if (images.pages.empty() || !write_image_page(out + "/image-atlas.png", images.pages[0]))
    return usage("cannot write the image atlas PNG");
  std::printf("image atlas: %u images on %zu pages\n", placed, images.pages.size());

  if (icons) {
    // The colour icons at 64 px, tinted blue where they use the current colour, on a light grey.
    const uint32_t side = 64, gap = 8;
    const uint32_t n = uint32_t(std::size(kColor));
    uint32_t cw = n * (side + gap) + gap, ch = side + 2 * gap;
    std::vector<uint8_t> strip(size_t(cw) * ch * 4, 235);
    for (uint32_t i = 0; i < n; ++i) {
      const vorn::pixels::Pixels* p = ts.color_icon(kColor[i], side, {0.1f, 0.3f, 0.9f, 1});
      if (!p) continue;
      p->with_frame([&](const vorn::pixels::Frame& f) {
        for (uint32_t y = 0; y < f.height; ++y) {
          for (uint32_t x = 0; x < f.width; ++x) {
            const uint8_t* s = &f.rgba[(size_t(y) * f.width + x) * 4];
            uint8_t* d = &strip[(size_t(gap + y) * cw + gap + i * (side + gap) + x) * 4];
            for (int k = 0; k < 3; ++k) d[k] = uint8_t((s[k] * s[3] + d[k] * (255 - s[3])) / 255);
          }
        }
      });
    }
    if (!write_png(out + "/color-icons.png", cw, ch, 4, strip.data())) return usage("cannot write the icon PNG");
    std::printf("colour icons: %u\n", n);
  }
  return 0;
}
