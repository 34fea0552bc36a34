/*
 * Draws native surfaces within a frame and starts their timing reports. In each frame prepare
 * comes first: it takes a timing slot, imports new frames as textures and fills prepared_. Then
 * main_pass_timestamps and draw_blended record the passes, and submit sends the work and reports
 * the surfaces that were drawn. Textures are cached by surface identity and reused while the
 * surface still shows the same Frame object. Pipelines for other target formats or for dissolves
 * must be added before a draw asks for them.
 */
#include "vorn/src/services/native_surface_draws/surface_renderer.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "base/src/fatal.h"
#include "vorn/src/services/native_surface_draws/video_shader.h"

namespace vorn::native_surface::pipeline {

namespace {

constexpr float ALIGN_FACTORS[3] = {0.0f, 0.5f, 1.0f};

bool near_integer(float v) { return std::fabs(v - std::round(v)) < 0.001f; }

std::span<const uint8_t> bytes_of(const Uniforms& u) {
  return {reinterpret_cast<const uint8_t*>(&u), sizeof u};
}

gpu::TextureDescriptor plane_descriptor(uint32_t width, uint32_t height, gpu::TextureFormat format, uint32_t usage) {
  gpu::TextureDescriptor desc;
  desc.label = "video plane";
  desc.width = width;
  desc.height = height;
  desc.format = format;
  desc.usage = usage;
  return desc;
}

}  // namespace

// Works out where the picture lands and packs it for the shader. A 1920 × 1080 picture in an 800 ×
// 600 box has ratios 0.417 and 0.556: fitting takes the smaller and gives 800 × 450, placed 75
// down when centred; filling takes the larger and gives about 1067 × 600, starting 133 left of the
// box.
Uniforms uniforms_for(const SurfaceDraw& d, const Frame& f, bool mirrored, uint32_t width, uint32_t height,
                      bool keep_encoded) {
  const bool turned = f.orient.a == 0;
  // W and H are the displayed size, so a quarter turn swaps them; the sampling uniform further
  // down keeps the buffer's own size.
  const float W = float(turned ? f.height : f.width), H = float(turned ? f.width : f.height);
  const auto& r = d.rect;
  const Placement& place = d.surface.placement;
  float s = 1.0f;
  if (!place.natural) {
    const float sx = r[2] / W, sy = r[3] / H;
    s = std::isnan(sy) ? sx : d.fill ? std::max(sx, sy) : std::min(sx, sy);
  }
  const float iw = s * W, ih = s * H;
  float ix = r[0] + (r[2] - iw) * ALIGN_FACTORS[std::min<uint8_t>(place.align_x, 2)];
  float iy = r[1] + (r[3] - ih) * ALIGN_FACTORS[std::min<uint8_t>(place.align_y, 2)];
  // At scale one, centring can land on half a pixel (a 100 wide picture in a 101 wide box starts
  // at 0.5). Rounding puts buffer pixels back on target pixels.
  if (std::fabs(s - 1.0f) < 0.000001f) {
    ix = std::round(ix);
    iy = std::round(iy);
  }
  // True only when the size is unscaled and the origin whole, so that each buffer pixel covers one
  // target pixel.
  const bool exact = std::fabs(iw - W) < 0.001f && std::fabs(ih - H) < 0.001f && near_integer(ix) && near_integer(iy);
  Uniforms u;
  u.viewport = {float(width), float(height), 0, 0};
  u.node = r;
  u.image = {ix, iy, iw, ih};
  u.radii = d.radii;
  u.clip = d.clip;
  u.fade = d.fade;
  // The third value is the transfer choice: 2 keeps the encoded values and overrides the frame's
  // own transfer, 1 is BT.709, 0 the rest.
  u.color = {float(uint8_t(f.kind)), f.bt709 ? 1.0f : 0.0f, keep_encoded ? 2.0f : f.transfer709 ? 1.0f : 0.0f, d.opacity};
  u.sampling = {exact ? 1.0f : 0.0f, float(f.width), float(f.height), mirrored ? 1.0f : 0.0f};
  u.orient = {float(f.orient.a), float(f.orient.b), float(f.orient.c), float(f.orient.d)};
  return u;
}

SurfaceRenderer::SurfaceRenderer(const gpu::Device& device, gpu::TextureFormat format, std::string_view clip_wgsl)
    : device_(device), format_(format) {
  // On a custom back end the surfaces' frames are not timed on the GPU, and completion callbacks
  // run from the back end's own polls and submissions; the stock one needs the completion thread.
  if (!device.custom()) {
    // Without timestamp support timing_ stays null, and completions are then reported without GPU
    // times.
    if (device.features() & gpu::Feature::TIMESTAMP_QUERY) timing_ = std::make_shared<TimingPool>(device);
    kick_ = Kick::start(device);
  }
  using gpu::BindingType;
  using gpu::ShaderStage::FRAGMENT;
  using gpu::ShaderStage::VERTEX;
  layout_ = device.create_bind_group_layout("video", {{0, VERTEX | FRAGMENT, BindingType::UniformBuffer},
                                                      {1, FRAGMENT, BindingType::Texture, true},
                                                      {2, FRAGMENT, BindingType::Texture, true},
                                                      {3, FRAGMENT, BindingType::Sampler}});
  sampler_ = device.create_sampler("video linear", true);
  pipeline_layout_ = device.create_pipeline_layout("video", {layout_});
  module_ = device.create_shader_module("video", video_shader_source(clip_wgsl));
  // Has to follow the layout and the module, which pipeline reads from the members.
  pipeline_ = pipeline(device, format, false);
}

gpu::RenderPipeline SurfaceRenderer::pipeline(const gpu::Device& device, gpu::TextureFormat format, bool additive) const {
  gpu::RenderPipelineDescriptor desc;
  desc.label = "video";
  desc.layout = pipeline_layout_;
  desc.vertex_module = module_;
  desc.vertex_entry = "vs";
  desc.primitive.topology = gpu::Topology::TriangleStrip;
  desc.fragment_module = module_;
  desc.fragment_entry = "fs";
  desc.targets.push_back({format, additive ? gpu::BlendState::additive() : gpu::BlendState::premultiplied_over()});
  return device.create_render_pipeline(std::move(desc));
}

void SurfaceRenderer::add_format(const gpu::Device& device, gpu::TextureFormat format) {
  if (format == format_) return;
  // A second request for a known format is a no-op, so callers may repeat it without building
  // another pipeline.
  for (const auto& [known, _] : formats_)
    if (known == format) return;
  formats_.emplace_back(format, pipeline(device, format, false));
}

void SurfaceRenderer::add_plus_lighter(const gpu::Device& device, gpu::TextureFormat format) {
  // Only one additive pipeline is kept: asking for another format replaces it, and draw_blended
  // then refuses the earlier one.
  if (plus_lighter_ && plus_lighter_->first == format) return;
  plus_lighter_ = std::pair{format, pipeline(device, format, true)};
}

// Makes the two plane textures of a frame, either over the producer's buffer or by uploading
// bytes. Failure leaves its text in the surface's last_error and returns none; success clears that
// text.
std::optional<std::shared_ptr<Imported>> SurfaceRenderer::import(const gpu::Device& device, const gpu::Queue& queue,
                                                                 const NativeSurface& surface,
                                                                 std::shared_ptr<const Frame> frame) {
  auto fail = [&](std::string text) -> std::optional<std::shared_ptr<Imported>> {
    std::lock_guard lock(surface.shared()->mutex);
    surface.shared()->last_error = std::move(text);
    return std::nullopt;
  };
  const uint32_t limit = device.limits().max_texture_dimension_2d;
  if (frame->width > limit || frame->height > limit)
    return fail("video dimensions exceed this GPU device's texture limit");
  const bool planar = frame->kind != PixelKind::Bgra;
  const uint32_t w = frame->width, h = frame->height;
  auto imported = std::make_shared<Imported>();
  if (const auto* buffer = std::get_if<pixel_buffer::Ref>(&frame->pixels)) {
    // The planes stay where the producer wrote them: the textures read the buffer's memory in
    // place and keep the buffer alive while they exist.
    const auto& b = **buffer;
    // A reference of its own, shared by the plane textures, so the memory does not depend on the
    // surface still holding the frame.
    auto owner = std::make_shared<pixel_buffer::Ref>(*buffer);
    const uint32_t usage = gpu::TextureUsage::TEXTURE_BINDING;
    if (planar) {
      imported->planes[0] = device.create_external_texture(
          plane_descriptor(w, h, gpu::TextureFormat::R8Unorm, usage), b.plane(0).data, owner);
      // One two-channel texel holds a CbCr pair for 2 × 2 luma pixels, hence half the size each
      // way.
      imported->planes[1] = device.create_external_texture(
          plane_descriptor(w / 2, h / 2, gpu::TextureFormat::Rg8Unorm, usage), b.plane(1).data, owner);
    } else {
      imported->planes[0] = device.create_external_texture(
          plane_descriptor(w, h, gpu::TextureFormat::Bgra8Unorm, usage), b.plane(0).data, owner);
      // The bind group layout wants two textures whatever the kind, so BGRA binds its single plane
      // twice.
      imported->planes[1] = imported->planes[0];
    }
  } else {
    const auto& bytes = std::get<ByteFrame>(frame->pixels);
    const uint32_t usage = gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::COPY_DST;
    auto upload = [&](uint32_t pw, uint32_t ph, gpu::TextureFormat format, const std::vector<uint8_t>& plane) {
      gpu::Texture t = device.create_texture(plane_descriptor(pw, ph, format, usage));
      queue.write_texture(t, plane);
      ++uploads_;
      return t;
    };
    if (planar) {
      imported->planes[0] = upload(w, h, gpu::TextureFormat::R8Unorm, bytes.plane0);
      imported->planes[1] = upload(w / 2, h / 2, gpu::TextureFormat::Rg8Unorm, bytes.plane1);
    } else {
      imported->planes[0] = upload(w, h, gpu::TextureFormat::Bgra8Unorm, bytes.plane0);
      imported->planes[1] = imported->planes[0];
    }
  }
  if (!imported->planes[0] || !imported->planes[1]) return fail("video plane could not be made");
  // Holding the frame also makes the pointer comparison in prepare sound: its address cannot be
  // reused by a newer frame while the import is cached.
  imported->frame = std::move(frame);
  {
    std::lock_guard lock(surface.shared()->mutex);
    surface.shared()->last_error.reset();
  }
  return imported;
}

// Builds the list draw_blended indexes. Entries are matched by position, so a steady set of
// surfaces reuses its buffers and bind groups, and a surface that appears twice gets two entries
// sharing one import.
void SurfaceRenderer::prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const SurfaceDraw> draws,
                              uint32_t width, uint32_t height) {
  stamped_ = false;
  // Lets go of the last frame's slot before taking another; if its readback is still running, the
  // callbacks keep it alive.
  slot_.reset();
  if (draws.empty()) {
    imported_.clear();
    prepared_.clear();
    return;
  }
  // May give null when all slots are in flight; the frame is then drawn without timestamps.
  if (timing_) slot_ = TimingSlot::take(timing_);
  // Drops the textures of surfaces that left the paint list, so the cache does not grow with every
  // surface once shown.
  std::erase_if(imported_, [&](const auto& entry) {
    for (const auto& d : draws)
      if (d.surface.identity() == entry.first) return false;
    return true;
  });
  size_t i = 0;
  for (const SurfaceDraw& d : draws) {
    if (!d.surface) continue;
    const uint64_t id = d.surface.identity();
    const auto latest = d.surface.latest_mirrored();
    if (!latest) {
      imported_.erase(id);
      continue;
    }
    // Written as negations so that NaN sizes are skipped too. The cached import stays, ready for
    // when the box has a size again.
    if (!(d.rect[2] > 0) || !(d.rect[3] > 0)) continue;
    std::shared_ptr<Imported> imported;
    // Compares the Frame object, not its sequence number, so a new push is imported even if its
    // number repeats.
    if (auto hit = imported_.find(id); hit != imported_.end() && hit->second->frame == latest->first) {
      imported = hit->second;
    } else {
      auto made = import(device, queue, d.surface, latest->first);
      if (!made) {
        // Removes the older picture as well: the surface is left out of this frame, and the import
        // is tried again at the next prepare.
        imported_.erase(id);
        continue;
      }
      imported = std::move(*made);
      imported_[id] = imported;
    }
    const Uniforms u = uniforms_for(d, *imported->frame, latest->second, width, height, keep_encoded);
    // The bind group refers to this import's textures, so it can be kept only while the import is
    // the same; otherwise buffer and group are made anew.
    if (i < prepared_.size() && prepared_[i].imported == imported) {
      Prepared& p = prepared_[i];
      queue.write_buffer(p.uniforms, 0, bytes_of(u));
      p.at = d.at;
      p.surface = d.surface;
      // Must be cleared on a reused entry, or submit would report a surface that this frame did
      // not draw.
      p.drawn = false;
    } else {
      Prepared p;
      p.surface = d.surface;
      p.uniforms = device.create_buffer({"video node", sizeof u, gpu::BufferUsage::UNIFORM | gpu::BufferUsage::COPY_DST});
      queue.write_buffer(p.uniforms, 0, bytes_of(u));
      p.imported = imported;
      p.bind_group = device.create_bind_group("video frame", layout_,
                                              {{0, gpu::BufferBinding{p.uniforms}},
                                               {1, imported->planes[0].create_view()},
                                               {2, imported->planes[1].create_view()},
                                               {3, sampler_}});
      p.at = d.at;
      if (i < prepared_.size()) prepared_[i] = std::move(p);
      else prepared_.push_back(std::move(p));
    }
    // Counts only surfaces that can be drawn, so an index into prepared_ may differ from the one
    // in `draws`; `at` carries the position in the paint stream.
    ++i;
  }
  // Cuts off entries left from a frame with more surfaces.
  prepared_.resize(i);
}

void SurfaceRenderer::draw_blended(gpu::RenderPass& pass, size_t index, gpu::TextureFormat target, bool dissolve,
                                   std::optional<std::array<float, 4>> layer) {
  Prepared& p = prepared_.at(index);
  // Submit reports only entries marked here.
  p.drawn = true;
  if (layer) {
    // The block was written for the frame's target; a surface is drawn once a frame, so its
    // viewport can be rewritten for the layer's (the shader offsets positions by its origin).
    // The next prepare writes the whole block again.
    const std::array<float, 4> viewport{(*layer)[2], (*layer)[3], (*layer)[0], (*layer)[1]};
    device_.queue().write_buffer(p.uniforms, 0, {reinterpret_cast<const uint8_t*>(viewport.data()), sizeof viewport});
  }
  const gpu::RenderPipeline* chosen = nullptr;
  if (dissolve) {
    if (!plus_lighter_) fatal("prepared dissolve surface");
    // A pipeline is tied to its target's format, so a mismatch stops here rather than at the GPU
    // interface.
    if (plus_lighter_->first != target) fatal("dissolve surface drawn into another format");
    chosen = &plus_lighter_->second;
  } else if (target == format_) {
    chosen = &pipeline_;
  } else {
    for (const auto& [format, pipeline] : formats_)
      if (format == target) chosen = &pipeline;
    if (!chosen) fatal("SurfaceRenderer::add_format first");
  }
  pass.set_pipeline(*chosen);
  pass.set_bind_group(0, p.bind_group);
  // Four vertices of a triangle strip make one quad.
  pass.draw(4, 1);
}

std::optional<gpu::PassTimestamps> SurfaceRenderer::main_pass_timestamps() {
  if (prepared_.empty() || !slot_) return std::nullopt;
  // Tells submit that the pass was given the slot's queries. Without this call the slot is not
  // handed on, as nothing would have been written into it.
  stamped_ = true;
  return gpu::PassTimestamps{timing_->queries, slot_->index, slot_->index + 1};
}

// None means that frames are not timed at all, whereas zero means every slot is in use.
std::optional<size_t> SurfaceRenderer::free_timing_slots() const {
  if (!timing_) return std::nullopt;
  std::lock_guard lock(timing_->mutex);
  return timing_->free.size();
}

void SurfaceRenderer::submit(const gpu::Queue& queue, gpu::CommandEncoder& encoder) {
  const auto now = std::chrono::steady_clock::now();
  std::vector<TimingReport> reports;
  for (const Prepared& p : prepared_)
    if (p.drawn) reports.push_back({p.surface, p.imported, FrameTiming{{}, {}, now, std::nullopt, p.imported->frame->sequence}});
  // With no surface drawn there is nothing to report, and the completion thread is not woken.
  if (reports.empty()) {
    queue.submit(encoder.finish());
    return;
  }
  // Sent before the submission, so that a surface hears "submitted" before "completed", which may
  // come from another thread.
  for (const TimingReport& r : reports) r.surface.report(r.timing);
  queue.submit(encoder.finish());
  // Registered after the submission, so they wait for this frame's work.
  report_on_completion(device_, queue, kick_, stamped_ ? slot_ : nullptr, std::move(reports));
  // Comes after the callbacks are registered; an earlier kick could let the thread find nothing to
  // wait for and sleep again.
  if (kick_) kick_->send();
}

}  // namespace vorn::native_surface::pipeline
