/*
 * Turns a flat list of Instance records into GPU draws. prepare uploads changed atlas rows,
 * records and uniforms, then sorts the records into runs, effects and layer scopes, which the draw
 * methods only read, so it has to run before them. Layers with their own target are drawn first,
 * inner before outer; the main pass then walks the records in order, splitting at layers, then at
 * native surfaces, then at effects, until draw_instances issues the remaining stretches. Uploads
 * go through one staging object, whose writes must be flushed or submitted ahead of the passes
 * that read them.
 */
#include "vorn/src/render/renderer/renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/src/fatal.h"
#include "vorn/src/services/native_surface_draws/surface_renderer.h"
#include "vorn/src/core/pixels/image_atlas.h"
#include "vorn/src/render/renderer/shaders.h"
#include "vorn/src/render/renderer/upload.h"
#include "vorn/src/text/engine/atlas.h"

namespace vorn::render {
namespace {

constexpr std::uint32_t GLYPH_PAGE_SIZE = vorn::text::atlas::kPageSide;

constexpr std::uint64_t RECORD = sizeof(Instance);

// A record is drawn as a strip of four vertices, two triangles sharing an edge. With culling off,
// a quad shows whichever way its corners wind.
gpu::PrimitiveState strip() {
  gpu::PrimitiveState p;
  p.topology = gpu::Topology::TriangleStrip;
  p.front_face = gpu::FrontFace::Ccw;
  p.cull = gpu::CullMode::None;
  return p;
}

// Converting an out-of-range float to an integer is undefined in C++, so both ends are handled
// first. The negated test also catches NaN, which gives 0. 4294967295.0f rounds to 2^32, so what
// passes the second test fits. Examples: -3 gives 0, 2.9 gives 2, 1e10 gives 0xFFFFFFFF.
std::uint32_t saturate_u32(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967295.0f) return 0xFFFFFFFFu;
  return std::uint32_t(v);
}

}  // namespace

// The buffer steps once per instance rather than per vertex, so the first-instance argument of a
// draw picks the record to start from.
gpu::VertexBufferLayout instance_vertex_layout() {
  gpu::VertexBufferLayout layout{RECORD, gpu::StepMode::Instance, {}};
  // One attribute a record field, at the location the shaders' record struct gives it.
  const auto& fields = ::gpu::render_record::FIELDS;
  for (std::uint32_t i = 0; i < std::size(fields); ++i) {
    // A field type other than vec4<u32> is read as four floats; a record field of a different
    // shape needs its own case here.
    const auto format = fields[i].wgsl_type == "vec4<u32>" ? gpu::VertexFormat::Uint32x4 : gpu::VertexFormat::Float32x4;
    layout.attributes.push_back({format, fields[i].offset, i});
  }
  return layout;
}

// 64-bit FNV-1a: xor in a byte, then multiply, wrapping modulo 2^64. Reading the text as unsigned
// char matters, since a sign-extended byte of 0x80 or more would flip the upper bits too. The
// result depends only on the bytes, so it is the same in every process.
std::uint64_t interface_hash(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// The value is an opt-out: null allows the library, and only the four exact spellings below forbid
// it. "0" and "True" therefore both still allow it.
bool metallib_allowed(const char* value) {
  if (!value) return true;
  std::string_view v(value);
  return !(v == "1" || v == "true" || v == "TRUE" || v == "yes");
}

// Joins the descriptions in a fixed order, so equal interfaces give equal text. The order of the
// group entries counts: the same bindings listed differently give a different text, and a
// different hash if it is hashed.
std::string pipeline_interface_text(const gpu::BindGroupLayoutState& group0, const gpu::VertexBufferLayout& vertices,
                                    const gpu::PrimitiveState& primitive) {
  std::string text;
  for (const auto& e : group0.entries) text += gpu::describe(e) + "|";
  text += "1|0|" + gpu::describe(vertices) + "|" + gpu::describe(primitive);
  return text;
}

// ---- creation --------------------------------------------------------------------------------------

Renderer::Renderer(const gpu::Device& device, gpu::TextureFormat format) : format_(format) {
  using gpu::BindingType;
  using gpu::ShaderStage::FRAGMENT;
  using gpu::ShaderStage::VERTEX;
  // bind_group fills exactly these four bindings, uniform buffers at 0 and 3 and textures at 1 and
  // 2; the two must be changed together.
  group0_layout_ = device.create_bind_group_layout(
      "", {{0, VERTEX | FRAGMENT, BindingType::UniformBuffer, false},
           {1, FRAGMENT, BindingType::Texture, false},
           {2, FRAGMENT, BindingType::Texture, false},
           {3, VERTEX | FRAGMENT, BindingType::UniformBuffer, false}});
  // prepare writes the viewport size at byte 0 and the blend flags at bytes 16 to 31. The floor of
  // 32 keeps the projection slot, which starts at uniform_align_, clear of them even on a device
  // with a smaller alignment. With an alignment of 256 the slot is at 256 and the buffer is 272
  // bytes.
  uniform_align_ = std::max<std::uint64_t>(device.limits().min_uniform_buffer_offset_alignment, 32);
  uniforms_ = device.create_buffer({"", uniform_align_ + 16, gpu::BufferUsage::UNIFORM | gpu::BufferUsage::COPY_DST, false});
  glyph_atlas_ = device.create_texture({"glyph atlas", GLYPH_PAGE_SIZE, GLYPH_PAGE_SIZE, 1, 1, 1, gpu::TextureFormat::R8Unorm,
                                        gpu::TextureUsage::COPY_DST | gpu::TextureUsage::TEXTURE_BINDING});
  auto placeholder = device.create_texture({"image atlas", 1, 1, 1, 1, 1, gpu::TextureFormat::Rgba8UnormSrgb,
                                            gpu::TextureUsage::COPY_DST | gpu::TextureUsage::TEXTURE_BINDING});
  default_group_ = bind_group(device, group0_layout_, uniforms_, glyph_atlas_, placeholder, std::nullopt);
  pipeline_layout_ = device.create_pipeline_layout("", {group0_layout_}, 0);

  // No precompiled library ships with this build, so the module always comes from WGSL; the
  // interface text and the source digest are what such a library would be matched against.
  module_ = device.create_shader_module("uber", uber_source());
  // make_pipeline reads pipeline_layout_ and module_, so both have to be set by now.
  pipeline_ = make_pipeline(device, format);
  instance_buffer_ = device.create_buffer(
      {"instances", instance_capacity_ * RECORD, gpu::BufferUsage::VERTEX | gpu::BufferUsage::COPY_DST, false});
}

// Only the target format varies between the pipelines built from this; layout, module and vertex
// input are shared, so bind groups and the instance buffer work with all of them. Blending expects
// colours already multiplied by alpha.
gpu::RenderPipelineDescriptor Renderer::pipeline_descriptor(gpu::TextureFormat format) const {
  gpu::RenderPipelineDescriptor d;
  d.label = "uber";
  d.layout = pipeline_layout_;
  d.vertex_module = module_;
  d.vertex_entry = vertex_entry_;
  d.vertex_buffers = {instance_vertex_layout()};
  d.primitive = strip();
  d.fragment_module = module_;
  d.fragment_entry = "fs";
  d.targets = {{format, gpu::BlendState::premultiplied_over(), 0xF}};
  return d;
}

gpu::RenderPipeline Renderer::make_pipeline(const gpu::Device& device, gpu::TextureFormat format) const {
  return device.create_render_pipeline(pipeline_descriptor(format));
}

// Without a projection buffer, binding 3 points at the 16 bytes at uniform_align_ in the uniforms
// buffer. That offset is legal because uniform_align_ is at least the device's minimum offset
// alignment.
gpu::BindGroup Renderer::bind_group(const gpu::Device& device, const gpu::BindGroupLayout& layout,
                                    const gpu::Buffer& uniforms, const gpu::Texture& glyph_atlas,
                                    const gpu::Texture& images, const std::optional<gpu::Buffer>& projection) const {
  gpu::BufferBinding proj = projection ? gpu::BufferBinding{*projection, 0, 16} : gpu::BufferBinding{uniforms, uniform_align_, 16};
  return device.create_bind_group("", layout,
                                  {{0, gpu::BufferBinding{uniforms, 0, std::nullopt}},
                                   {1, glyph_atlas.create_view()},
                                   {2, images.create_view()},
                                   {3, proj}});
}

// Swaps the current pipeline with the one for the new format. The old one is parked in
// other_formats_, so switching back and forth builds each pipeline once. The current format is not
// kept in that list, which is why a found entry is removed from it.
void Renderer::set_format(const gpu::Device& device, gpu::TextureFormat format) {
  if (format == format_) return;
  gpu::RenderPipeline pipeline;
  auto it = std::find_if(other_formats_.begin(), other_formats_.end(), [&](const auto& p) { return p.first == format; });
  if (it != other_formats_.end()) {
    // Copied out before the last entry overwrites this one; list order has no meaning, so moving
    // the last entry into the gap avoids shifting the rest.
    pipeline = it->second;
    *it = other_formats_.back();
    other_formats_.pop_back();
  } else {
    pipeline = make_pipeline(device, format);
  }
  other_formats_.emplace_back(format_, pipeline_);
  format_ = format;
  pipeline_ = pipeline;
  // An sRGB target makes the GPU blend in linear light; for the other formats this flag tells the
  // shader through the uniforms. prepare uploads the change, so it takes effect with the next
  // prepared frame.
  srgb_blend = !gpu::is_srgb(format);
  format_follow_ups(device, format);
}

// Makes a format drawable without switching to it. pipeline_for stops the program for a format
// that is neither current nor added. The follow-ups run for a known format as well, since layers,
// surfaces or backdrops may have come into use after it was added.
void Renderer::add_format(const gpu::Device& device, gpu::TextureFormat format) {
  bool known = format == format_ ||
               std::any_of(other_formats_.begin(), other_formats_.end(), [&](const auto& p) { return p.first == format; });
  if (!known) other_formats_.emplace_back(format, make_pipeline(device, format));
  format_follow_ups(device, format);
}

void Renderer::format_follow_ups(const gpu::Device& device, gpu::TextureFormat format) {
  // Layers already composited somewhere need their composite pipeline in the new format too.
  if (std::any_of(layers_.slots.begin(), layers_.slots.end(), [](const auto& t) { return bool(t); })) {
    add_layer_format(device, format);
  }
  if (surfaces_) surfaces_->add_format(device, format);
  // A renderer that copies backdrops copies them in the new format too.
  if (!backdrops_.empty()) ensure_backdrop(device, format, target_width_, target_height_);
}

// ---- uploads ----------------------------------------------------------------------------------------

vorn_staging::Staging& Renderer::ensure_staging(const gpu::Device& device, const gpu::Queue& queue) {
  // Created on first use and then kept, so the uploads of images, glyphs, records and uniforms
  // share one object and one count of lost writes.
  if (!staging_) staging_.emplace(device, queue);
  return *staging_;
}

// Uploads rows [first, end) of a tightly packed page and clears its dirty flag, even when the
// range is empty. The caller must have called ensure_staging, as staging_ is used unchecked.
void Renderer::upload_rows(bool& dirty, std::uint32_t first, std::uint32_t end, std::span<const std::uint8_t> pixels,
                           const gpu::Texture& texture) {
  bool was_dirty = std::exchange(dirty, false);
  if (!was_dirty || first >= end) return;
  // Bytes per row are the texel size times the width. For a 4-byte format 256 wide, rows 2 to 5
  // give a row of 1024, so bytes 2048 to 5120 are sent.
  std::size_t row = std::size_t(*gpu::block_copy_size(texture.format())) * texture.width();
  std::size_t begin = row * first, stop = row * end;
  if (stop > pixels.size()) vorn::fatal("dirty rows beyond the atlas page");
  staging_->write_texture_rows(texture, first, pixels.subspan(begin, stop - begin));
}

// Brings one texture per atlas page up to date, keeping slot i for page i, since image records
// name their page by index. With no pages but slots left over it still runs on, to drop them.
void Renderer::upload_images(const gpu::Device& device, const gpu::Queue& queue, ImageAtlas& images) {
  if (images.pages.empty() && image_slots_.empty()) return;
  auto& staging = ensure_staging(device, queue);
  // Kept apart from the counter in prepare: both methods have to notice the same loss, each for
  // its own data.
  if (staging.lost() != lost_seen_images_) {
    lost_seen_images_ = staging.lost();
    for (auto& page : images.pages) page.mark_all_dirty();
  }
  bool changed = image_slots_.size() != images.pages.size();
  image_slots_.resize(images.pages.size());
  for (std::size_t i = 0; i < images.pages.size(); ++i) {
    auto& page = images.pages[i];
    auto& slot = image_slots_[i];
    // A released page keeps its position with an empty slot, so the indices of later pages do not
    // shift.
    if (page.released()) {
      if (slot) changed = true;
      slot.reset();
      continue;
    }
    if (!slot || slot->texture.width() != page.width || slot->texture.height() != page.height) {
      auto texture = device.create_texture({"image atlas", page.width, page.height, 1, 1, 1, gpu::TextureFormat::Rgba8UnormSrgb,
                                            gpu::TextureUsage::COPY_DST | gpu::TextureUsage::TEXTURE_BINDING});
      // A texture cannot be resized, so a page of a new size gets a new one. The bind group refers
      // to the old texture and has to be rebuilt with it, and the new texture is blank, so the
      // whole page is marked for upload.
      slot = Page{texture, bind_group(device, group0_layout_, uniforms_, glyph_atlas_, texture, std::nullopt)};
      page.mark_all_dirty();
      changed = true;
    }
    upload_rows(page.dirty, page.dirty_first, page.dirty_end, page.rgba, slot->texture);
  }
  // Moves on when page textures or bind groups were added, replaced or dropped; uploading pixels
  // into an existing texture leaves it alone.
  if (changed) ++binding_generation_;
}

Renderer::~Renderer() = default;

void Renderer::prepare_surfaces(const gpu::Device& device, const gpu::Queue& queue, std::span<const SurfaceDraw> surfaces,
                                std::uint32_t width, std::uint32_t height) {
  if (surfaces.empty() && !surfaces_) return;  // frames without surfaces cost nothing
  if (!surfaces_) {
    // Formats added before the first surface appeared are replayed here; those that come later
    // reach it through format_follow_ups.
    surfaces_ = std::make_unique<native_surface::pipeline::SurfaceRenderer>(device, format_, CLIP_WGSL);
    for (const auto& [format, _] : other_formats_) surfaces_->add_format(device, format);
    surfaces_->add_format(device, gpu::TextureFormat::Rgba16Float);  // layer targets
  }
  // Set every time, because set_format may have changed format_ since the last frame.
  surfaces_->keep_encoded = !gpu::is_srgb(format_);
  surfaces_->add_plus_lighter(device, gpu::TextureFormat::Rgba16Float);
  surfaces_->prepare(device, queue, surfaces, width, height);
}

// Makes GPU state match this frame's records. The order counts: lost writes are dealt with first,
// because that resets the caches the later steps compare against, and the layers and backdrops are
// planned last, once the runs, scopes and target size are current.
void Renderer::prepare(const gpu::Device& device, const gpu::Queue& queue, GlyphAtlas& glyph_atlas,
                       std::span<const Instance> instances, std::uint32_t width, std::uint32_t height) {
  auto& staging = ensure_staging(device, queue);
  if (staging.lost() != lost_seen_records_) {
    // Writes may not have reached the GPU: upload everything again.
    lost_seen_records_ = staging.lost();
    shadow_.clear();
    plan_valid_ = false;
    // Both values are chosen to differ from the next real one, forcing the uniforms to be written
    // again: the flag is otherwise 0 or 1, and the key would need both dimensions at their 32-bit
    // maximum.
    last_viewport_.store(~std::uint64_t(0));
    last_srgb_ = 2;
    glyph_atlas.invalidate();
    for (auto* list : {&layers_.slots, &layers_.pool}) {
      for (auto& t : *list) {
        if (t && t->blur) t->blur->invalidate();
      }
    }
  }

  auto upload_glyph_page = [&](std::size_t index, const gpu::Texture& texture) {
    auto& page = glyph_atlas.page(index);
    upload_rows(page.dirty, page.dirty_first, page.dirty_end, page.pixels, texture);
  };
  upload_glyph_page(0, glyph_atlas_);

  bool pages_changed = false;
  // Page 0 lives in glyph_atlas_ and is part of the image bind groups; page i + 1 of the atlas is
  // entry i of extra_glyph_pages_.
  const std::size_t extra_pages = glyph_atlas.page_count() - 1;
  if (extra_glyph_pages_.size() > extra_pages) {
    extra_glyph_pages_.resize(extra_pages);
    pages_changed = true;
  }
  for (std::size_t i = 0; i < extra_pages; ++i) {
    if (i >= extra_glyph_pages_.size()) {
      auto texture = device.create_texture({"glyph atlas", GLYPH_PAGE_SIZE, GLYPH_PAGE_SIZE, 1, 1, 1, gpu::TextureFormat::R8Unorm,
                                            gpu::TextureUsage::COPY_DST | gpu::TextureUsage::TEXTURE_BINDING});
      // The page's texture fills both texture bindings, as runs of extra glyph pages hold no image
      // records.
      extra_glyph_pages_.push_back({texture, bind_group(device, group0_layout_, uniforms_, texture, texture, std::nullopt)});
      pages_changed = true;
    }
    upload_glyph_page(i + 1, extra_glyph_pages_[i].texture);
  }
  if (pages_changed) ++binding_generation_;

  const auto n = std::uint32_t(instances.size());
  if (instance_capacity_ < n) {
    // Rounding up to a power of two keeps a slowly growing list from making a new buffer every
    // frame: 1000 records get room for 1024.
    instance_capacity_ = std::bit_ceil(std::uint64_t(std::max<std::uint32_t>(n, 1)));
    instance_buffer_ = device.create_buffer({"instances", instance_capacity_ * RECORD,
                                             gpu::BufferUsage::VERTEX | gpu::BufferUsage::COPY_DST, false});
    // The new buffer holds none of the old records, so the shadow copy must be emptied or sync
    // would skip those that look unchanged.
    shadow_.clear();
    plan_valid_ = false;
  }

  // Compares the records with the shadow of what was last uploaded; only the stretches that differ
  // are written, each [a, b) in records and so at byte a * RECORD.
  auto sync = upload::sync(shadow_, instances);
  last_uploads_ = sync.stretches;
  for (auto [a, b] : sync.stretches) {
    auto bytes = std::as_bytes(instances.subspan(a, b - a));
    staging.write_buffer(instance_buffer_, a * RECORD,
                         std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  if (sync.changed) plan_valid_ = false;

  // Packs both dimensions into one value to compare at once: 800 by 600 becomes 800 * 2^32 + 600.
  // The uniform is rewritten only when it differs.
  std::uint64_t key = std::uint64_t(width) << 32 | height;
  if (last_viewport_.exchange(key) != key) {
    float size[2] = {float(width), float(height)};
    staging.write_buffer(uniforms_, 0, std::span(reinterpret_cast<const std::uint8_t*>(size), sizeof size));
  }
  std::uint8_t flag = srgb_blend ? 1 : 0;
  if (flag != last_srgb_) {
    last_srgb_ = flag;
    float flags[4] = {srgb_blend ? 1.0f : 0.0f, 0, 0, 0};
    staging.write_buffer(uniforms_, 16, std::span(reinterpret_cast<const std::uint8_t*>(flags), sizeof flags));
  }

  draw_count_ = n;
  if (plan_valid_) {
    // A kept plan still holds copies of the effect records, taken by value, so they are refreshed
    // from this frame's list.
    for (auto& e : effects_) e.record = instances[e.index];
  } else {
    rebuild_plan(instances);
  }
  // frame_of uses this size for drawing outside layers, and format_follow_ups for backdrops, until
  // the next prepare.
  target_width_ = width;
  target_height_ = height;
  plan_layers(device, glyph_atlas, instances);
  plan_backdrops(device);
}

// One pass over the records. Runs are neighbouring records that can share a bind group; together
// they cover the whole list without gaps, effect and layer markers included. Unbalanced layer
// markers stop the program, since the drawing code relies on matched pairs.
void Renderer::rebuild_plan(std::span<const Instance> instances) {
  runs_.clear();
  effects_.clear();
  scopes_.clear();
  layer_marks_.clear();
  has_layers_ = false;
  const auto n = std::uint32_t(instances.size());
  // Example: glyph on page 0, image on page 2, glyph on page 0, glyph on page 1. The image starts
  // a run, the next glyph joins it, the last one starts another: [0,1) with slot 0, [1,3) with
  // slot 2, [3,4) with extra page 0.
  Run current{0, 0, RunBinding::ImageSlot, 0};
  std::vector<std::uint32_t> open;
  for (std::uint32_t i = 0; i < n; ++i) {
    const Instance& r = instances[i];
    float k = r.kind();
    std::optional<std::pair<RunBinding, std::uint64_t>> wanted;
    if (k == kind::EFFECT || k == kind::BACKDROP_BLUR) {
      effects_.push_back({i, r});
    } else if (k == kind::LAYER_BEGIN) {
      has_layers_ = true;
      layer_marks_.push_back(i);
      open.push_back(i);
    } else if (k == kind::LAYER_END) {
      if (open.empty()) vorn::fatal("unbalanced layer end");
      scopes_.emplace_back(open.back(), i);
      open.pop_back();
      layer_marks_.push_back(i);
    } else if (k == kind::IMAGE) {
      wanted = std::pair{RunBinding::ImageSlot, std::uint64_t(saturate_u32(r.params[0]))};
    } else if (k == kind::GLYPH) {
      std::uint32_t page = saturate_u32(r.params[2]);
      if (page == 0) {
        // Image-slot groups also bind glyph page 0, so such a glyph joins a run of any image slot
        // and breaks only a run of an extra page.
        if (current.binding != RunBinding::ImageSlot) wanted = std::pair{RunBinding::ImageSlot, std::uint64_t(0)};
      } else {
        wanted = std::pair{RunBinding::ExtraGlyphPage, std::uint64_t(page - 1)};
      }
    }
    if (wanted && (wanted->first != current.binding || wanted->second != current.page)) {
      // Nothing is pushed when the change comes at the run's first record, which would otherwise
      // leave an empty run.
      if (i > current.start) {
        current.end = i;
        runs_.push_back(current);
      }
      current = Run{i, 0, wanted->first, wanted->second};
    }
  }
  if (!open.empty()) vorn::fatal("unclosed layer scope");
  if (n > current.start) {
    current.end = n;
    runs_.push_back(current);
  }
  // Scopes are stored as they close, inner before outer: (1,2) then (0,3). Sorting by start puts
  // the outer one first.
  std::sort(scopes_.begin(), scopes_.end());
  plan_valid_ = true;
}

// ---- drawing ----------------------------------------------------------------------------------------

void Renderer::draw(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const std::array<float, 4>& clear_colour) {
  draw_load(encoder, target, DrawLoad{true, clear_colour}, std::nullopt);
}

void Renderer::draw_over(gpu::CommandEncoder& encoder, const gpu::TextureView& target) {
  draw_load(encoder, target, DrawLoad{false, {}}, std::nullopt);
}

// Layer targets are finished before the frame pass begins, because passes cannot nest and the
// frame pass composites from those targets.
void Renderer::draw_load(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const DrawLoad& load,
                         const std::optional<Timestamps>& timestamps, const EffectCallback& callback) {
  encode_layers_timed(encoder, timestamps, callback);
  gpu::RenderPassDescriptor desc;
  desc.label = "frame";
  desc.color.view = target;
  desc.color.load = load.clear ? gpu::LoadOp::Clear : gpu::LoadOp::Load;
  desc.color.clear = {double(load.colour[0]), double(load.colour[1]), double(load.colour[2]), double(load.colour[3])};
  desc.color.store = true;
  if (timestamps) {
    // The span runs from the frame's first pass: a layer pass carries the beginning when there is one.
    const bool first = layer_stats().passes == 0;
    desc.timestamps = gpu::PassTimestamps{timestamps->query_set, first ? timestamps->beginning : std::nullopt, timestamps->end};
  } else if (surfaces_) {
    // Without timing of its own, the main pass times the frame's native surfaces.
    desc.timestamps = surfaces_->main_pass_timestamps();
  }
  const Into into{target.texture().format(), std::nullopt};
  // A pass made from the encoder can be ended and reopened midway, which copying the backdrop
  // requires. The other branch opens the pass here and lends it out.
  if (backdrop_ && !backdrop_entries_.empty()) {
    pass::ActivePass active(encoder, desc);
    draw_layer_range(active, into, 0, draw_count_, callback);
    active.end();
    return;
  }
  auto pass = encoder.begin_render_pass(desc);
  pass::ActivePass active(pass);
  draw_layer_range(active, into, 0, draw_count_, callback);
  pass.end();
}

void Renderer::encode_layers_timed(gpu::CommandEncoder& encoder, const std::optional<Timestamps>& timestamps,
                                   const EffectCallback& callback) {
  // Pending uploads are recorded into the encoder ahead of the passes below, which read them.
  if (staging_) staging_->flush(encoder);
  bool first = true;
  // Inner layers follow their outer layer in the list: walking back finishes every inner target
  // before the outer target that composites it is drawn.
  for (std::size_t i = layers_.list.size(); i-- > 0;) {
    const auto& l = layers_.list[i];
    const auto* t = layers_.target(i);
    if (!l.needs_draw || !t) continue;
    gpu::RenderPassDescriptor desc;
    desc.label = "isolated group";
    desc.color.view = t->view;
    desc.color.load = gpu::LoadOp::Clear;
    // A layer not kept across frames is drawn again before every frame that composites it.
    desc.color.read_by_later_lists = t->cached;
    if (timestamps && first && timestamps->beginning) {
      desc.timestamps = gpu::PassTimestamps{timestamps->query_set, timestamps->beginning, std::nullopt};
    }
    first = false;
    pass::ActivePass active(encoder, desc);
    active.get().set_viewport(0, 0, l.bounds[2], l.bounds[3], 0, 1);
    // The range leaves out the begin and end markers themselves. Including the begin marker would
    // make draw_layer_range meet this same layer again.
    draw_layer_range(active, {gpu::TextureFormat::Rgba16Float, std::uint32_t(i)}, l.begin + 1, l.end, callback);
    active.end();
    // Runs after the pass has ended, since it reads the target that the pass was writing.
    if (t->blur) {
      if (!layers_.blur) vorn::fatal("layer blur without its pipeline");
      layers_.blur->encode(encoder, *t->blur, t->view, t->cached);
    }
  }
}

// Draws part of the list into a pass the caller has open. An empty range is dropped unless it ends
// at draw_count_: a native surface placed after the last record is still drawn then, by
// draw_plain.
void Renderer::draw_range(gpu::RenderPass& pass, gpu::TextureFormat format, std::uint32_t start, std::uint32_t end) {
  if (start >= end && end != draw_count_) return;
  // There is no encoder here to flush into, so the uploads are submitted on their own, ahead of
  // the caller's commands.
  if (staging_) staging_->submit();
  for (auto [b, e] : scopes_) {
    // A scope must lie wholly inside or outside the range. For scope (4,9), the range 4 to 10 is
    // accepted, while 0 to 9 lacks the end marker and 6 to 12 lacks the beginning.
    if ((b < start && e >= start) || (b < end && e >= end)) vorn::fatal("draw_range must not split a layer scope");
  }
  pass::ActivePass active(pass);
  draw_layer_range(active, {format, std::nullopt}, start, end, {});
}

// Walks the outermost layers in [start, end) and draws the plain records between them. A layer
// with a target is composited from it; one without is drawn in place if fully opaque, and
// otherwise its contents are left out. The binary search relies on the list being ordered by
// begin. With layers (2,8) and (4,6) in the range 0 to 10: plain 0 to 2, the first layer, then
// plain 9 to 10.
void Renderer::draw_layer_range(pass::ActivePass& pass, const Into& into, std::uint32_t start, std::uint32_t end,
                                const EffectCallback& callback) {
  const auto& list = layers_.list;
  auto it = std::lower_bound(list.begin(), list.end(), start,
                             [](const layers::Layer& l, std::uint32_t i) { return l.begin < i; });
  for (; it != list.end() && it->begin < end; ++it) {
    const auto& l = *it;
    if (l.begin < start) continue;  // inside a scope already drawn
    draw_plain(pass, into, start, l.begin, callback);
    if (l.end >= end) vorn::fatal("draw_range must not split a layer scope");
    const auto* target = layers_.target(std::size_t(it - list.begin()));
    if (target) {
      draw_composite(pass, into, *target);
    } else if (l.opacity == 1) {
      draw_in_place(pass, into, l, callback);
    }
    // Skips past the end marker, which also puts nested layers behind start, where the check above
    // passes over them.
    start = l.end + 1;
  }
  draw_plain(pass, into, start, end, callback);
}

namespace {
// A window-pixel rectangle (x0, y0, x1, y1) as a scissor in a target at `origin` of `size`,
// rounded outwards and clamped; empty in either direction when nothing of it is inside.
gpu::ScissorRect scissor_in(const Vec4& r, float ox, float oy, std::uint32_t width, std::uint32_t height) {
  // Example: x from 10.4 to 20.2 in a target at 8 that is 10 wide. The edges round to 10 and 21,
  // become 2 and 13 relative to the target, and 13 is cut to 10, so the scissor starts at 2 and is
  // 8 wide. Parts left of the target become negative and saturate to 0.
  auto edge = [](float v, float origin, std::uint32_t size) { return std::min(saturate_u32(v - origin), size); };
  const std::uint32_t x0 = edge(std::floor(r[0]), ox, width), y0 = edge(std::floor(r[1]), oy, height);
  const std::uint32_t x1 = edge(std::ceil(r[2]), ox, width), y1 = edge(std::ceil(r[3]), oy, height);
  return {x0, y0, x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0};
}
}  // namespace

// Draws the layer's contents straight into the surrounding target, with the layer's clip as a
// scissor. Layers nested inside are handled by the recursion. The previous scissor is put back
// afterwards, so records after the layer are not cut by it.
void Renderer::draw_in_place(pass::ActivePass& pass, const Into& into, const layers::Layer& l,
                             const EffectCallback& callback) {
  if (l.clip == UNCLIPPED) return draw_layer_range(pass, into, l.begin + 1, l.end, callback);
  const Frame frame = frame_of(into);
  const gpu::ScissorRect scissor = scissor_in(l.clip, frame.x, frame.y, frame.width, frame.height);
  if (scissor.width == 0 || scissor.height == 0) return;
  const auto saved = pass.scissor();
  pass.set_scissor(scissor);
  draw_layer_range(pass, into, l.begin + 1, l.end, callback);
  pass.restore_scissor(saved);
}

// Draws a finished layer target as one quad. The enclosing layer decides the blending: inside an
// additive one the second additive pipeline is used, while draw_instances uses the first for
// ordinary records.
void Renderer::draw_composite(pass::ActivePass& active, const Into& into, const layers::Target& target) {
  auto& pass = active.get();
  const bool in_additive = into.layer && layers_.list[*into.layer].additive;
  if (in_additive) {
    if (!layers_.additive) vorn::fatal("prepared dissolve");
    pass.set_pipeline((*layers_.additive)[1]);
  } else {
    const auto* pipeline = layers_.composite_pipeline(into.format);
    if (!pipeline) vorn::fatal("Renderer::add_format first");
    pass.set_pipeline(*pipeline);
  }
  pass.set_bind_group(0, target.composite_group);
  pass.set_vertex_buffer(0, target.composite);
  pass.draw(4, 1);
}

// Origin and size, in window pixels, of what is being drawn into: the whole window, or a layer's
// bounds stored as x, y, width, height.
Renderer::Frame Renderer::frame_of(const Into& into) const {
  if (!into.layer) return {0, 0, target_width_, target_height_};
  const auto& b = layers_.list[*into.layer].bounds;
  return {b[0], b[1], saturate_u32(b[2]), saturate_u32(b[3])};
}

void Renderer::draw_plain(pass::ActivePass& pass, const Into& into, std::uint32_t start, std::uint32_t end,
                          const EffectCallback& callback) {
  // Each native surface is drawn where the paint pass met it: after the records before its
  // position, before the rest.
  if (surfaces_) {
    const auto& prepared = surfaces_->prepared();
    const bool dissolve = into.layer && layers_.list[*into.layer].additive;
    for (std::size_t i = 0; i < prepared.size(); ++i) {
      const auto& surface = prepared[i];
      // Both bounds are inclusive, so a surface at 5 matches the range 0 to 5 as well as 5 to 9;
      // one already marked drawn is passed over.
      if (surface.drawn || surface.at < start || surface.at > end) continue;
      draw_with_effects(pass, into, start, surface.at, callback);
      start = surface.at;
      // Inside a layer the surface is placed in the layer target's pixels.
      std::optional<std::array<float, 4>> layer;
      if (into.layer) {
        const Frame frame = frame_of(into);
        layer = {float(frame.x), float(frame.y), float(frame.width), float(frame.height)};
      }
      surfaces_->draw_blended(pass.get(), i, into.format, dissolve, layer);
    }
  }
  draw_with_effects(pass, into, start, end, callback);
}

// Splits the range at effect and backdrop records, because their work depends on everything
// painted before them. effects_ is in record order, which the binary search needs.
void Renderer::draw_with_effects(pass::ActivePass& pass, const Into& into, std::uint32_t start, std::uint32_t end,
                                 const EffectCallback& callback) {
  auto it = std::lower_bound(effects_.begin(), effects_.end(), start,
                             [](const EffectRecord& e, std::uint32_t i) { return e.index < i; });
  for (; it != effects_.end() && it->index < end; ++it) {
    const std::uint32_t i = it->index;
    // The effect's own record is drawn with the stretch before it, and start moves past it at
    // once, so an effect skipped below loses none of the following records.
    draw_instances(pass, into, start, i + 1);
    start = i + 1;
    if (it->record.kind() == kind::EFFECT) {
      draw_effect_slot(pass, into, *it, callback);
      continue;
    }
    // A blur needs its pyramid and a composite pipeline for this format; without them the record
    // stays as drawn above.
    if (!backdrop_ || backdrop_entries_.empty() || !backdrop_->pyramid() || !backdrop_->composite(into.format)) continue;
    auto entry = std::lower_bound(backdrop_entries_.begin(), backdrop_entries_.end(), i,
                                  [](const backdrop_blur::Entry& e, std::uint32_t index) { return e.index < index; });
    if (entry != backdrop_entries_.end() && entry->index == i) draw_backdrop_blur(pass, into, *entry, it->record, i);
  }
  draw_instances(pass, into, start, end);
}

void Renderer::draw_effect_slot(pass::ActivePass& pass, const Into& into, const EffectRecord& effect,
                                const EffectCallback& callback) {
  const Instance& r = effect.record;
  const Frame frame = frame_of(into);
  // Limits the effect to the record's clip within the current target. When nothing of it is
  // visible, the callback is not called at all.
  const gpu::ScissorRect site_box = scissor_in(r.clip, frame.x, frame.y, frame.width, frame.height);
  if (site_box.width == 0 || site_box.height == 0) return;
  EffectSite site;
  site.params = r.uv;
  site.origin_x = frame.x;
  site.origin_y = frame.y;
  site.width = frame.width;
  site.height = frame.height;
  site.record = r;
  site.index = effect.index;
  auto part = [](float v) { return std::uint32_t(std::clamp(v, 0.0f, 65535.0f)); };
  // A float holds whole numbers exactly only up to 2^24, so the 32-bit id travels as two 16-bit
  // halves, low half first: 3 and 2 give 3 + 2 * 65536 = 131075.
  site.effect_id = part(r.border[0]) | part(r.border[1]) << 16;
  site.scale = r.params[3];
  site.format = into.format;
  site.in_layer = into.layer.has_value();
  site.srgb_blend = srgb_blend;
  // A slot that reads the backdrop gets a copy of the whole target, made between two passes.
  if (r.params[0] != 0 && pass.splittable() &&
      split_and_copy(pass, into, {frame.x, frame.y}, {frame.x + float(frame.width), frame.y + float(frame.height)})) {
    // The pass is closed at this point, so the callback may record passes of its own on the
    // encoder; pass.begin then reopens the target for the second phase.
    site.backdrop = backdrop_copy(pass.target().texture().format())->view;
    if (callback) callback(EffectPhase::Encoder, site, &pass.encoder(), nullptr);
    pass.begin(float(frame.width), float(frame.height));
  }
  const auto saved = pass.scissor();
  pass.set_scissor(site_box);
  if (callback) callback(EffectPhase::Pass, site, nullptr, &pass.get());
  // The callback may have moved the viewport, and the instance draws do not set it. Pipeline,
  // vertex buffer and bind group need no restoring, as draw_instances and draw_composite set them
  // afresh.
  if (into.layer) pass.get().set_viewport(0, 0, float(frame.width), float(frame.height), 0, 1);
  else pass.get().set_viewport(0, 0, float(pass.get().target_width()), float(pass.get().target_height()), 0, 1);
  pass.restore_scissor(saved);
}

// Lookup only: building a missing pipeline needs the device, which is not at hand while drawing,
// so formats must be added beforehand.
const gpu::RenderPipeline& Renderer::pipeline_for(gpu::TextureFormat format) const {
  if (format == format_) return pipeline_;
  auto it = std::find_if(other_formats_.begin(), other_formats_.end(), [&](const auto& p) { return p.first == format; });
  if (it == other_formats_.end()) vorn::fatal("Renderer::add_format first");
  return it->second;
}

// Issues the records in [start, end), one draw for each run they touch. Inside a layer the bind
// groups come from its target instead of the renderer's own lists, so a layer without a target
// cannot be drawn into.
void Renderer::draw_instances(pass::ActivePass& active, const Into& into, std::uint32_t start, std::uint32_t end) {
  if (start >= end) return;
  auto& pass = active.get();
  const layers::Target* target = into.layer ? layers_.target(*into.layer) : nullptr;
  if (into.layer && !target) vorn::fatal("drawing into a layer without its target");
  if (into.layer && layers_.list[*into.layer].additive) {
    if (!layers_.additive) vorn::fatal("prepared dissolve");
    pass.set_pipeline((*layers_.additive)[0]);
  } else {
    pass.set_pipeline(pipeline_for(into.format));
  }
  pass.set_vertex_buffer(0, instance_buffer_);
  // Finds the first run that ends after start. With runs [0,1), [1,3), [3,4) and the range 2 to 4
  // that is [1,3), and the clamping below draws record 2, then record 3.
  auto run = std::upper_bound(runs_.begin(), runs_.end(), start, [](std::uint32_t s, const Run& r) { return s < r.end; });
  for (; run != runs_.end() && run->start < end; ++run) {
    // The fallback when a run names a page with no group, such as a released image page.
    gpu::BindGroup group = target ? target->draw_group : default_group_;
    if (run->binding == RunBinding::ExtraGlyphPage) {
      if (target) {
        if (run->page < target->glyph_groups.size()) group = target->glyph_groups[run->page];
      } else if (run->page < extra_glyph_pages_.size()) {
        group = extra_glyph_pages_[run->page].group;
      }
    } else if (target) {
      if (run->page < target->image_groups.size() && target->image_groups[run->page]) group = target->image_groups[run->page];
    } else if (run->page < image_slots_.size() && image_slots_[run->page]) {
      group = image_slots_[run->page]->group;
    }
    pass.set_bind_group(0, group);
    std::uint32_t a = std::max(run->start, start), b = std::min(run->end, end);
    pass.draw(4, b - a, 0, a);
  }
}

// Staged writes that no flush has recorded yet are submitted first, so the encoder's commands find
// their data in place.
void Renderer::submit(const gpu::Queue& queue, gpu::CommandEncoder& encoder) {
  if (staging_) staging_->submit();
  if (surfaces_) return surfaces_->submit(queue, encoder);  // it reports the surfaces' timing
  queue.submit(encoder.finish());
}

}  // namespace vorn::render
