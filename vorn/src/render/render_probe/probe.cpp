/*
 * Turns JSON into checked instances and draws instances offscreen into straight-alpha bytes.
 * Parsing stops at the first problem and reports it as a message. Drawing goes through a Drawer,
 * whose state keeps the GPU, the renderer, an intermediate alpha surface and the atlases between
 * frames. The atlases are filled once, at construction. Each frame is then drawn into the alpha
 * surface, passed from there into a new target, and read back.
 */
#include "vorn/src/render/render_probe/probe.h"

#include <algorithm>
#include <cmath>

#include "base/src/fatal.h"
#include "base/src/json_keys.h"
#include "base/src/json_strict.h"
#include "vorn/src/core/pixels/image_atlas.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/render/renderer/surface_alpha.h"
#include "vorn/src/text/engine/atlas.h"

namespace vorn::render::probe {
namespace {

using json::Json;

// The prefix in `where` counts records from 0, so a bad fill in the third record is reported as
// record 2.
std::expected<Vec4, ProbeError> floats(const Json& value, std::string_view key, std::size_t index) {
  std::string where = "record " + std::to_string(index) + ": \"" + std::string(key) + "\"";
  if (!value.is_array() || value.size() != 4) return std::unexpected(ProbeError{where + " must be an array of 4 numbers"});
  Vec4 out;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!value[i].is_number()) return std::unexpected(ProbeError{where + " must be an array of 4 numbers"});
    double v = value[i].get<double>();
    if (!std::isfinite(v)) return std::unexpected(ProbeError{where + " holds a number out of range"});
    out[i] = float(v);
  }
  return out;
}

std::expected<Words, ProbeError> words(const Json& value, std::size_t index) {
  std::string where = "record " + std::to_string(index) + ": \"fade\"";
  if (!value.is_array() || value.size() != 4) return std::unexpected(ProbeError{where + " must be an array of 4 integers"});
  Words out;
  for (std::size_t i = 0; i < 4; ++i) {
    // A negative or fractional number is not stored as unsigned and is refused first. Reading 64
    // bits lets 4294967296 be seen as too large instead of wrapping to 0.
    if (!value[i].is_number_unsigned() || value[i].get<std::uint64_t>() > 0xFFFFFFFFull) {
      return std::unexpected(ProbeError{where + " must hold integers from 0 to 4294967295"});
    }
    out[i] = std::uint32_t(value[i].get<std::uint64_t>());
  }
  return out;
}

}  // namespace

// An error discards the records read so far. The result keeps the array's order, which the layer
// check relies on.
std::expected<std::vector<Instance>, ProbeError> parse_records(std::string_view text) {
  auto parsed = json::parse_strict(text);
  if (!parsed) return std::unexpected(ProbeError{"bad JSON: " + parsed.error().message});
  const Json& doc = *parsed;
  if (!doc.is_array()) return std::unexpected(ProbeError{"the input must be a JSON array of records"});
  std::vector<Instance> records;
  int depth = 0;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const Json& item = doc[i];
    if (!item.is_object()) return std::unexpected(ProbeError{"record " + std::to_string(i) + " is not an object"});
    Instance r;
    for (const auto& [key, value] : item.items()) {
      // Any key besides these seven and "fade" is an error, so a misspelt name cannot silently
      // leave its group at the default.
      Vec4* group = key == "rect" ? &r.rect : key == "radii" ? &r.radii : key == "fill" ? &r.fill
                  : key == "border" ? &r.border : key == "params" ? &r.params : key == "uv" ? &r.uv
                  : key == "clip" ? &r.clip : nullptr;
      if (group) {
        auto v = floats(value, key, i);
        if (!v) return std::unexpected(v.error());
        *group = *v;
      } else if (key == "fade") {
        auto v = words(value, i);
        if (!v) return std::unexpected(v.error());
        r.fade = *v;
      } else {
        return std::unexpected(ProbeError{"record " + std::to_string(i) + ": " + json::unknown_key("", key)});
      }
    }
    // The kind is held as a float, so it must be shown to be whole: 2.5 is in range but fails the
    // floor test. The negated condition would refuse NaN too.
    float k = r.kind();
    if (!(k >= 0.0f && k <= 13.0f && k == std::floor(k))) {
      return std::unexpected(ProbeError{"record " + std::to_string(i) + ": unknown kind " + item.value("params", Json::array({0, 0})).at(1).dump()});
    }
    // Begin, end, end counts 1, 0, -1 and fails at the second end. A begin alone leaves 1, which
    // the check after the loop catches.
    if (k == kind::LAYER_BEGIN) ++depth;
    if (k == kind::LAYER_END && --depth < 0) {
      return std::unexpected(ProbeError{"record " + std::to_string(i) + ": layer end without a layer begin"});
    }
    records.push_back(r);
  }
  if (depth != 0) return std::unexpected(ProbeError{"a layer begin is never ended"});
  return records;
}

Frame render(std::span<const Instance> records, std::uint32_t width, std::uint32_t height) {
  return render(records, width, height, Setup{});
}

// The Drawer lives only for this expression; the returned frame owns its bytes and outlives it.
Frame render(std::span<const Instance> records, std::uint32_t width, std::uint32_t height, const Setup& setup) {
  return Drawer(setup).render(records, width, height);
}

// The renderer and alpha surface are built from g.device, and members initialise in declaration
// order, so g must stay ahead of them.
struct Drawer::State {
  Gpu g;
  gpu::TextureFormat format;
  Renderer renderer;
  surface_alpha::AlphaSurface alpha;
  GlyphAtlas glyphs;
  ImageAtlas images;

  State(Gpu gpu_, gpu::TextureFormat f)
      : g(std::move(gpu_)), format(f), renderer(g.device, f), alpha(g.device, f, 1, 1) {}
};

Drawer::Drawer(const Setup& setup) : state_(std::make_unique<State>(*Gpu::headless(), setup.format)) {
  auto& s = *state_;
  s.renderer.srgb_blend = !gpu::is_srgb(setup.format);
  if (setup.glyph_width > 0 && !setup.glyphs.empty()) {
    auto& page = s.glyphs.page(0);
    // The division drops an incomplete last row: 1000 bytes at width 300 give 3 rows and leave 100
    // bytes unread.
    const std::uint32_t rows = std::uint32_t(setup.glyphs.size() / setup.glyph_width);
    const std::uint32_t side = vorn::text::atlas::kPageSide;
    if (setup.glyph_width > side || rows > side) vorn::fatal("probe glyphs larger than an atlas page");
    // The given rows are packed while the page's rows lie `side` bytes apart, so one block copy
    // would shear the glyphs. At width 300, row 2 is read from byte 600 and written at 2 * side.
    for (std::uint32_t y = 0; y < rows; ++y) {
      std::copy_n(setup.glyphs.begin() + std::size_t(y) * setup.glyph_width, setup.glyph_width,
                  page.pixels.begin() + std::size_t(y) * side);
    }
    page.dirty = true;
    page.dirty_first = 0;
    page.dirty_end = rows;
  }
  if (setup.image_width > 0 && !setup.images.empty()) {
    vorn::pixels::ImagePage page;
    page.width = setup.image_width;
    // The height follows from the byte count: 24 bytes at width 2 are 3 rows.
    page.height = std::uint32_t(setup.images.size() / (std::size_t(setup.image_width) * 4));
    page.rgba.assign(setup.images.begin(), setup.images.end());
    page.mark_all_dirty();
    s.images.pages.push_back(std::move(page));
  }
}

// Defined here because unique_ptr can only delete State where the type is complete.
Drawer::~Drawer() = default;

Frame Drawer::render(std::span<const Instance> records, std::uint32_t width, std::uint32_t height) {
  auto& s = *state_;
  auto& device = s.g.device;
  auto& queue = s.g.queue;
  // The surface starts at 1 x 1 and has to match this frame's size before anything is drawn into
  // it.
  s.alpha.resize(device, width, height);
  auto target = Offscreen::with_format(device, width, height, s.format);
  s.renderer.upload_images(device, queue, s.images);
  s.renderer.prepare_surfaces(device, queue, {}, width, height);
  s.renderer.prepare(device, queue, s.glyphs, records, width, height);
  // Both draws are recorded in one encoder, and the second reads what the first wrote, so their
  // order must hold. The read-back has to follow the submit, since recorded work does not run
  // before it.
  auto encoder = device.create_command_encoder("frame");
  s.renderer.draw(encoder, s.alpha.view(), {0, 0, 0, 0});
  s.alpha.draw(encoder, target.view);
  s.renderer.submit(queue, encoder);
  device.poll();
  return {width, height, target.read_rgba(device, queue)};
}

}  // namespace vorn::render::probe
