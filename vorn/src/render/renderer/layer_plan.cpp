// Layer planning, the last step of preparing a frame: the frame's layer scopes become layer
// records with pixel bounds; layers that change how their contents look get an offscreen target
// (reused while its size fits, cached ones kept across frames within a memory budget), each with
// its projection and composite record.
#include <algorithm>
#include <cmath>

#include "base/src/fatal.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/text/engine/atlas.h"

namespace vorn::render {
namespace {

using layers::Layer;
using layers::Target;

constexpr float FAR = 1000000.0f;
constexpr Vec4 UNBOUNDED = {-FAR, -FAR, FAR, FAR};

// The negated comparisons make a box with a NaN edge count as empty too.
bool empty(const Vec4& b) { return !(b[2] > b[0]) || !(b[3] > b[1]); }

// An empty or reversed box would still widen the result, so callers test with empty() first.
void grow(Vec4& b, const Vec4& by) {
  b = {std::min(b[0], by[0]), std::min(b[1], by[1]), std::max(b[2], by[2]), std::max(b[3], by[3])};
}

// Boxes that do not overlap give a reversed result, which empty() recognises.
Vec4 intersect(const Vec4& a, const Vec4& b) {
  return {std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]), std::min(a[3], b[3])};
}

// The box around `b`'s corners turned by `angle` about `pivot`.
Vec4 turn(const Vec4& b, float angle, float px, float py) {
  const float c = std::cos(angle), s = std::sin(angle);
  // Starts reversed so that the first corner sets all four sides. Bit 0 of i picks right over
  // left, bit 1 bottom over top.
  Vec4 out{FAR, FAR, -FAR, -FAR};
  for (int i = 0; i < 4; ++i) {
    const float x = (i & 1 ? b[2] : b[0]) - px, y = (i & 2 ? b[3] : b[1]) - py;
    const float tx = px + c * x - s * y, ty = py + s * x + c * y;
    out = {std::min(out[0], tx), std::min(out[1], ty), std::max(out[2], tx), std::max(out[3], ty)};
  }
  return out;
}

// How far a record's drawing may reach beyond its rect.
float reach(const Instance& r) {
  // Kinds are stored as floats and rounded before the switch. The extra pixel in the results
  // leaves room for soft edges, so kind 1 with params[2] = 4 reaches 13 pixels.
  const int k = int(std::lround(r.kind()));
  switch (k) {
    case 1: return 3 * r.params[2] + 1;
    case 2: return 0;
    case 12: return r.params[2] + 1;
    case 0:
    case 4:
    case 10:
    case 11: return 2 * r.params[2] + 1;
    default: return 1;
  }
}

Vec4 drawn_box(const Instance& r) {
  Vec4 box{r.rect[0], r.rect[1], r.rect[0] + r.rect[2], r.rect[1] + r.rect[3]};
  // Kind 2 keeps its angle in params[0] and turns about the centre of its rect. Its reach is 0, so
  // the turned box needs no widening.
  if (std::lround(r.kind()) == 2 && r.params[0] != 0) {
    box = turn(box, r.params[0], r.rect[0] + r.rect[2] / 2, r.rect[1] + r.rect[3] / 2);
  } else {
    const float g = reach(r);
    box = {box[0] - g, box[1] - g, box[2] + g, box[3] + g};
  }
  return intersect(box, r.clip);
}

// Rounds up to a multiple of 64, so that small size changes keep fitting the same texture: 1 and
// 64 give 64, 65 gives 128.
std::uint32_t bucket(std::uint32_t v) { return (v + 63) / 64 * 64; }

std::uint32_t to_u32(float v) {
  // Catches NaN as well as negatives. Together with the cap below, it keeps the cast within the
  // range where it is defined.
  if (!(v > 0)) return 0;
  return v >= 4294967295.0f ? 0xFFFFFFFFu : std::uint32_t(v);
}

}  // namespace

namespace layers {

std::uint64_t cache_key(const Vec4& parts) {
  std::uint64_t key = 0;
  for (int i = 0; i < 4; ++i) {
    const float v = parts[i];
    // Each part loses its fraction and is held to 16 bits, so parts must be whole numbers from 0
    // to 65535 to stay distinct. Parts 1, 2, 0, 0 make 1 + 2 * 65536 = 131073.
    const std::uint64_t p = v > 0 ? (v >= 65535.0f ? 65535 : std::uint64_t(v)) : 0;
    key |= p << (16 * i);
  }
  return key;
}

std::uint64_t Target::bytes() const {
  return std::uint64_t(texture.width()) * texture.height() * 8 + (blur ? blur->bytes() : 0);
}

const gpu::RenderPipeline* Layers::composite_pipeline(gpu::TextureFormat format) const {
  for (const auto& [f, pipeline] : composite_pipelines) {
    if (f == format) return &pipeline;
  }
  // Null means the format has not been added yet, which is what add_layer_format tests for.
  return nullptr;
}

}  // namespace layers

// Steps 1 to 3: cached targets back to the pool, then the layer records of the stream.
void Renderer::collect_layers(std::span<const Instance> instances) {
  auto& L = layers_;
  // Cached targets return to the pool because their layer may have another index this frame. The
  // rest stay in their slots, to be reused by whichever layer gets that index. This comes before
  // the early return, so cached pixels outlive a frame without layers.
  for (auto& slot : L.slots) {
    if (slot && slot->cached) L.pool.push_back(std::move(slot));
  }
  L.list.clear();
  L.stack.clear();
  L.width = target_width_;
  L.height = target_height_;
  if (!has_layers_) return;

  auto pooled = [&](std::uint64_t k1, std::uint64_t k2) {
    return std::any_of(L.pool.begin(), L.pool.end(), [&](const auto& t) { return t->k1 == k1 && t->k2 == k2; });
  };
  const float W = float(L.width), H = float(L.height);
  auto finalise = [&](Layer& l) {
    // Blur pulls in pixels from up to three sigmas away, so everything that cuts the layer is
    // widened by that much.
    const float m = std::ceil(3 * l.blur);
    Vec4 v;
    // Under a turn, the clips and the window no longer line up with the layer's axes. The region,
    // already turned into the layer's own space, takes their place.
    if (l.turn_context) {
      v = {std::max(l.bounds[0] - m, l.region[0] - m), std::max(l.bounds[1] - m, l.region[1] - m),
           std::min(l.bounds[2] + m, l.region[2] + m), std::min(l.bounds[3] + m, l.region[3] + m)};
    } else {
      const Vec4 c = intersect(l.clip, l.inherited_clip);
      v = {std::max({l.bounds[0] - m, c[0] - m, -l.margin}), std::max({l.bounds[1] - m, c[1] - m, -l.margin}),
           std::min({l.bounds[2] + m, c[2] + m, l.margin + W}), std::min({l.bounds[3] + m, c[3] + m, l.margin + H})};
    }
    // Rounded outward to whole pixels, so that the target's pixels line up with those it is
    // composited onto.
    l.visible = {std::floor(v[0]), std::floor(v[1]), std::ceil(v[2]), std::ceil(v[3])};
    if (l.cached) {
      // A cached layer keeps its full bounds, since its pixels may be shown again under another
      // clip. Other layers are cut to what is visible now.
      l.bounds = {std::floor(l.bounds[0]), std::floor(l.bounds[1]), std::ceil(l.bounds[2]), std::ceil(l.bounds[3])};
      if (empty(l.visible)) l.opacity = 0;
    } else {
      l.bounds = l.visible;
    }
  };

  const auto n = std::uint32_t(instances.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    const Instance& r = instances[i];
    const float k = r.kind();
    if (k == kind::LAYER_BEGIN) {
      Layer l;
      l.begin = i;
      l.cached = r.params[3] == 1.0f;
      // An opening record has no use for radii or uv as shape data, so they carry the two cache
      // keys.
      l.k1 = layers::cache_key(r.radii);
      l.k2 = layers::cache_key(r.uv);
      l.turned = r.border[1] != 0;
      l.angle = r.border[1];
      l.pivot = {r.border[2], r.border[3]};
      l.clip = r.clip;
      l.fade = r.fade;
      l.blur = std::clamp(r.params[2], 0.0f, 64.0f);
      l.additive = r.params[0] == 1.0f;
      bool culled = false;
      float parent_margin = 0;
      // This points into L.list and dangles once push_back grows it, so every read of the parent
      // comes before that call.
      const Layer* parent = L.stack.empty() ? nullptr : &L.list[L.stack.back()];
      if (parent) {
        l.parent = L.stack.back();
        const float pm = std::ceil(3 * parent->blur);
        const Vec4 c = intersect(parent->clip, parent->inherited_clip);
        // The parent's blur spreads pixels from just outside its clip into view, so the child has
        // to be drawn that much further out.
        l.inherited_clip = {c[0] - pm, c[1] - pm, c[2] + pm, c[3] + pm};
        // A child is not needed when its parent is invisible or when the pool already holds the
        // parent's finished pixels. Its opacity of 0 then culls its own children in the same way.
        culled = parent->opacity == 0 || (parent->cached && pooled(parent->k1, parent->k2));
        parent_margin = parent->margin;
      }
      l.opacity = culled ? 0 : std::clamp(r.fill[3], 0.0f, 1.0f);
      // Margins add up through nesting: a child with blur 4 inside a parent with blur 2 gets 12 +
      // 6 = 18 pixels.
      l.margin = std::ceil(3 * l.blur) + parent_margin;
      l.bounds = {r.rect[0], r.rect[1], r.rect[0] + r.rect[2], r.rect[1] + r.rect[3]};
      const bool parent_turns = parent && parent->turn_context;
      l.turn_context = l.turned || parent_turns;
      if (l.turn_context) {
        // The outermost turned layer starts from the window widened by the parent's margin. Deeper
        // ones start from the region their parent already worked out.
        l.region = parent_turns ? parent->region : Vec4{-parent_margin, -parent_margin, W + parent_margin, H + parent_margin};
        l.region = intersect(l.region, r.clip);
        // Turning by the negative angle brings the region into the layer's own unturned space,
        // where its contents are placed.
        if (l.turned && !empty(l.region)) l.region = turn(l.region, -l.angle, l.pivot[0], l.pivot[1]);
      }
      // The parent's region already carries the outer clips in turned form. Applying them again
      // unturned would cut the wrong pixels.
      if (parent_turns) l.inherited_clip = UNBOUNDED;
      L.list.push_back(l);
      L.stack.push_back(std::uint32_t(L.list.size() - 1));
    } else if (k == kind::LAYER_END) {
      if (L.stack.empty()) vorn::fatal("unbalanced layer end");
      Layer& l = L.list[L.stack.back()];
      L.stack.pop_back();
      l.end = i;
      // By now every child has closed and added its box, so the bounds are complete.
      finalise(l);
      // A cached parent keeps the bounds its record declared and does not grow. For others, a
      // turned child is first turned forward into the parent's space.
      if (l.parent && !L.list[*l.parent].cached) {
        const Vec4 b = l.turned ? turn(l.bounds, l.angle, l.pivot[0], l.pivot[1]) : l.bounds;
        if (!empty(b)) grow(L.list[*l.parent].bounds, b);
      }
    } else if (!L.stack.empty() && !L.list[L.stack.back()].cached) {
      const Vec4 box = drawn_box(r);
      if (!empty(box)) grow(L.list[L.stack.back()].bounds, box);
    }
  }
  if (!L.stack.empty()) vorn::fatal("unclosed layer scope");
}

std::unique_ptr<Target> Renderer::make_target(const gpu::Device& device, std::uint32_t width, std::uint32_t height) {
  auto t = std::make_unique<Target>();
  t->texture = device.create_texture({"isolated group", width, height, 1, 1, 1, FLOAT,
                                      gpu::TextureUsage::COPY_SRC | gpu::TextureUsage::TEXTURE_BINDING |
                                          gpu::TextureUsage::RENDER_ATTACHMENT});
  t->view = t->texture.create_view();
  // Sixteen bytes hold the x, y, width and height of the layer's bounds.
  t->projection = device.create_buffer(
      {"layer projection", 16, gpu::BufferUsage::UNIFORM | gpu::BufferUsage::COPY_DST, false});
  t->draw_group = bind_group(device, group0_layout_, uniforms_, glyph_atlas_, glyph_atlas_, t->projection);
  // With no projection given, the composite goes to the window. place_composites binds it again
  // when the layer sits inside another target.
  t->composite_group = bind_group(device, group0_layout_, uniforms_, glyph_atlas_, t->texture, std::nullopt);
  t->composite = device.create_buffer(
      {"instances", sizeof(Instance), gpu::BufferUsage::VERTEX | gpu::BufferUsage::COPY_DST, false});
  // The generation goes up whenever layer memory is allocated here or for a blur, and layer_stats
  // reports it.
  ++layers_.generation;
  return t;
}

void Renderer::write_composite(Target& target, const Layer& layer, std::optional<std::array<float, 2>> stretch) {
  Instance r;
  // Expects bounds as x, y, width and height, so as_rect must have run on the layer.
  r.rect = layer.bounds;
  r.radii = {};
  r.fill = {0, 0, 0, layer.opacity};
  // A turned layer composites turned whether its pixels were drawn now or held from before.
  r.border = layer.turned ? Vec4{0, layer.angle, layer.pivot[0], layer.pivot[1]} : Vec4{};
  r.params = {layer.additive ? 1.0f : 0.0f, kind::LAYER_BEGIN, 0, 0};
  // Zeros mean that the pixels fit as they are. Otherwise this is the size of the held content, to
  // be stretched over the rect.
  r.uv = stretch ? Vec4{0, 0, (*stretch)[0], (*stretch)[1]} : Vec4{};
  r.clip = layer.clip;
  r.fade = layer.fade;
  staging_->write_buffer(target.composite, 0, std::span(reinterpret_cast<const std::uint8_t*>(&r), sizeof r));
}

void Renderer::plan_layers(const gpu::Device& device, GlyphAtlas& glyph_atlas, std::span<const Instance> instances) {
  auto& L = layers_;
  const bool had_layers = !L.list.empty();
  collect_layers(instances);

  // Step 4.
  L.slots.resize(L.list.size());
  // The counter serves as the age for eviction and stands still while there are no layers and the
  // pool is empty.
  if (!L.list.empty() || !L.pool.empty()) ++L.frame;
  const std::uint32_t largest = std::min(device.limits().max_texture_dimension_2d, layers::LARGEST_SIDE);
  std::uint64_t used = 0;
  auto pool_bytes = [&] {
    std::uint64_t sum = 0;
    for (const auto& t : L.pool) sum += t->bytes();
    return sum;
  };
  // Drops the least recently used pooled targets until they fit beside what this frame uses.
  // Targets sitting in slots are not touched.
  auto evict = [&] {
    while (!L.pool.empty() && used + pool_bytes() > L.budget) {
      auto oldest = std::min_element(L.pool.begin(), L.pool.end(),
                                     [](const auto& a, const auto& b) { return a->last_used < b->last_used; });
      L.pool.erase(oldest);
    }
  };
  auto take_pooled = [&](auto match) -> std::unique_ptr<Target> {
    auto it = std::find_if(L.pool.begin(), L.pool.end(), [&](const auto& t) { return match(*t); });
    if (it == L.pool.end()) return nullptr;
    auto t = std::move(*it);
    L.pool.erase(it);
    return t;
  };
  // Switches bounds from corners to position and size. It must run once per set of corners, as a
  // second run would subtract the origin again. A layer without area becomes invisible.
  auto as_rect = [](Layer& l) {
    l.bounds = {l.bounds[0], l.bounds[1], std::max(l.bounds[2] - l.bounds[0], 0.0f), std::max(l.bounds[3] - l.bounds[1], 0.0f)};
    if (l.bounds[2] == 0 || l.bounds[3] == 0) l.opacity = 0;
  };

  // Step 5: cached layers whose pixels a pooled target still holds.
  for (std::size_t i = 0; i < L.list.size(); ++i) {
    Layer& l = L.list[i];
    as_rect(l);
    if (!l.cached || !(l.opacity > 0)) continue;
    const auto same = [&](const Target& t) { return t.k1 == l.k1 && t.k2 == l.k2; };
    auto hit = std::find_if(L.pool.begin(), L.pool.end(), [&](const auto& t) { return same(*t); });
    if (hit == L.pool.end()) continue;
    const bool over = used + (*hit)->bytes() > L.budget;
    // Over budget, a layer whose contents are in the stream is drawn again. An empty scope was
    // left undrawn on the strength of the held pixels, so those have to be used.
    if (over && l.end > l.begin + 1) continue;
    auto t = take_pooled(same);
    if (over) {
      // Clearing the flag keeps the target out of the pool next frame and out of resident_layers
      // below, so the paint pass will supply the contents again.
      t->cached = false;
    } else {
      t->last_used = L.frame;
      used += t->bytes();
    }
    l.needs_draw = false;
    std::optional<std::array<float, 2>> stretch;
    // Differences of up to half a pixel are taken as rounding and drawn without stretching.
    if (std::fabs(t->content_size[0] - l.bounds[2]) > 0.5f || std::fabs(t->content_size[1] - l.bounds[3]) > 0.5f) {
      stretch = t->content_size;
    }
    write_composite(*t, l, stretch);
    L.slots[i] = std::move(t);
  }

  // Step 6: every layer that is drawn this frame.
  for (std::size_t i = 0; i < L.list.size(); ++i) {
    Layer& l = L.list[i];
    if (!l.needs_draw) continue;
    auto& slot = L.slots[i];
    if (l.opacity == 0) {
      slot.reset();
      continue;
    }
    std::uint32_t w = to_u32(l.bounds[2]), h = to_u32(l.bounds[3]);
    std::uint32_t bw = bucket(w), bh = bucket(h);
    if (l.cached) {
      // Counted at the bucketed size that a new texture would have: 100 by 40 becomes 128 by 64 at
      // 8 bytes, or 65536.
      const std::uint64_t need = std::uint64_t(bw) * bh * 8;
      if (bw > largest || bh > largest || used + need > L.budget) {
        take_pooled([&](const Target& t) { return t.k1 == l.k1; });  // dropped
        l.cached = false;
        // Without caching only the visible part is worth drawing, so the bounds are taken again
        // from the visible corners and converted anew.
        l.bounds = l.visible;
        as_rect(l);
        if (l.opacity == 0) {
          slot.reset();
          continue;
        }
        w = to_u32(l.bounds[2]), h = to_u32(l.bounds[3]);
        bw = bucket(w), bh = bucket(h);
      } else {
        used += need;
        // The first key alone is enough here: it finds the same layer with outdated contents, and
        // its texture is about to be redrawn.
        slot = take_pooled([&](const Target& t) { return t.k1 == l.k1; });
        // Used already includes this layer, so the pool makes room before the new texture is
        // allocated.
        if (!slot) evict();
      }
    }
    const bool parent_additive = l.parent && L.list[*l.parent].additive;
    // Such a layer changes nothing about its contents, so they go straight into the enclosing
    // target. An additive parent rules this out, as does any blur, clip, rounding, turn or opacity
    // below 1.
    if (!l.cached && l.opacity == 1 && !l.additive && !parent_additive && l.blur == 0 && l.fade[3] == 0 &&
        l.clip == UNCLIPPED && !l.turned) {
      slot.reset();  // drawn in place
      continue;
    }
    // A texture is kept if it is large enough and either matches the bucket exactly or has at most
    // twice the needed area. A 128 by 128 texture has 16384 pixels, so a 100 by 40 layer, allowed
    // 8000, gets a smaller one.
    if (!slot || slot->texture.width() < w || slot->texture.height() < h ||
        ((slot->texture.width() != bw || slot->texture.height() != bh) &&
         std::uint64_t(slot->texture.width()) * slot->texture.height() > 2 * std::uint64_t(w) * h)) {
      slot = make_target(device, std::max(bw, 64u), std::max(bh, 64u));
    }
    Target& t = *slot;
    t.cached = l.cached;
    t.k1 = l.k1;
    t.k2 = l.k2;
    t.last_used = L.frame;
    t.content_size = {l.bounds[2], l.bounds[3]};
    if (l.blur > 0) {
      if (!L.blur) L.blur = std::make_unique<layer_blur::Pipeline>(device);
      if (!t.blur) {
        // The scratch is bound to this texture. A replaced target comes without one and gets its
        // own here.
        t.blur = L.blur->scratch(device, t.texture);
        ++L.generation;
      }
      if (t.blur->prepare(device, *L.blur, *staging_, {l.bounds[2], l.bounds[3]}, l.additive, l.blur)) ++L.generation;
    } else {
      t.blur.reset();
    }
    staging_->write_buffer(t.projection, 0, std::span(reinterpret_cast<const std::uint8_t*>(l.bounds.data()), 16));
    // Written after the size and caching decisions, because the fallback above may have changed
    // the bounds. No stretch is needed for pixels drawn this frame.
    write_composite(t, l, std::nullopt);
  }

  // Step 7.
  evict();

  // Nesting is looked up through the slots, so this has to wait until every layer has its target
  // or has given it up.
  place_composites(device);

  // Step 10: the pipelines drawing into and out of the targets.
  bool any_target = false, any_additive = false;
  for (std::size_t i = 0; i < L.list.size(); ++i) {
    any_target = any_target || L.slots[i];
    any_additive = any_additive || L.list[i].additive;
  }
  if (any_target) {
    // Contents are drawn in the targets' float format, while composites also need a pipeline for
    // each format a window may use.
    add_format(device, FLOAT);
    add_layer_format(device, format_);
    for (const auto& [f, _] : other_formats_) add_layer_format(device, f);
  }
  if (any_additive && !L.additive) {
    auto make = [&] {
      auto d = pipeline_descriptor(FLOAT);
      d.targets[0].blend = gpu::BlendState::additive();
      return device.create_render_pipeline(std::move(d));
    };
    L.additive = std::array<gpu::RenderPipeline, 2>{make(), make()};
  }

  // Step 11; native surfaces have no renderer in this build, so none are positioned.
  refresh_layer_bindings(device);
  (void)had_layers;

  // Step 12: which cached layers the paint pass may leave undrawn.
  glyph_atlas.resident_layers.clear();
  // Slots and pool are both listed, since either can supply pixels next frame. The second key lets
  // the paint pass see whether the held contents are still current.
  for (const auto* list : {&L.slots, &L.pool}) {
    for (const auto& t : *list) {
      if (t && t->cached) glyph_atlas.resident_layers[t->k1] = t->k2;
    }
  }
}

// Step 9: each composite binds its target with the projection of the target it is drawn into.
void Renderer::place_composites(const gpu::Device& device) {
  auto& L = layers_;
  for (std::size_t i = 0; i < L.list.size(); ++i) {
    Target* t = L.target(i);
    if (!t) continue;
    std::optional<std::uint32_t> ancestor = L.list[i].parent;
    while (ancestor && !L.target(*ancestor)) ancestor = L.list[*ancestor].parent;
    // The binding depends on the enclosing target, so it is left alone while the place stays the
    // same.
    if (ancestor == t->place) continue;
    const std::optional<gpu::Buffer> projection =
        ancestor ? std::optional<gpu::Buffer>(L.target(*ancestor)->projection) : std::nullopt;
    t->composite_group = bind_group(device, group0_layout_, uniforms_, glyph_atlas_, t->texture, projection);
    t->place = ancestor;
  }
}

void Renderer::refresh_layer_bindings(const gpu::Device& device) {
  for (auto& slot : layers_.slots) {
    // The stamp records which images and glyph pages the groups were built from. Groups are
    // rebuilt only after those bindings change.
    if (!slot || slot->binding_stamp == binding_generation_) continue;
    Target& t = *slot;
    t.image_groups.clear();
    t.glyph_groups.clear();
    for (const auto& image : image_slots_) {
      // An empty image slot gets an empty group, which keeps the groups at the same indices as the
      // images.
      t.image_groups.push_back(image ? bind_group(device, group0_layout_, uniforms_, glyph_atlas_, image->texture, t.projection)
                                     : gpu::BindGroup{});
    }
    for (const auto& page : extra_glyph_pages_) {
      t.glyph_groups.push_back(bind_group(device, group0_layout_, uniforms_, page.texture, page.texture, t.projection));
    }
    t.binding_stamp = binding_generation_;
  }
}

void Renderer::add_layer_format(const gpu::Device& device, gpu::TextureFormat format) {
  if (layers_.composite_pipeline(format)) return;
  layers_.composite_pipelines.emplace_back(format, make_pipeline(device, format));
}

layers::Stats Renderer::layer_stats() const {
  layers::Stats s;
  const auto& L = layers_;
  for (std::size_t i = 0; i < L.slots.size(); ++i) {
    const Target* t = L.slots[i].get();
    if (!t) continue;
    s.targets += 1;
    s.bytes += t->bytes();
    if (t->blur) s.passes += t->blur->reduced() ? 4 : 2;
    // One more pass for drawing the contents, left out for a cached layer whose held pixels were
    // used.
    if (i >= L.list.size() || L.list[i].needs_draw) s.passes += 1;
  }
  // Pooled targets count towards memory but take no passes, as nothing draws them this frame.
  for (const auto& t : L.pool) {
    s.targets += 1;
    s.bytes += t->bytes();
  }
  s.generation = L.generation;
  return s;
}

}  // namespace vorn::render
