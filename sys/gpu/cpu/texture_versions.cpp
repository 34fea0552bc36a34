#include "sys/gpu/cpu/texture_versions.h"

#include <algorithm>
#include <unordered_map>

namespace gpu::cpu {

namespace {

bool inside(const PixelBox& inner, const PixelBox& outer) {
  return inner.empty() || (inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1);
}

// `box` less `hole`, as up to four boxes appended to `out`.
void cut(const PixelBox& box, const PixelBox& hole, std::vector<PixelBox>& out) {
  const PixelBox h = box.intersect(hole);
  if (h.empty()) return out.push_back(box);
  for (const PixelBox& part : {PixelBox{box.x0, box.y0, box.x1, h.y0}, PixelBox{box.x0, h.y1, box.x1, box.y1},
                               PixelBox{box.x0, h.y0, h.x0, h.y1}, PixelBox{h.x1, h.y0, box.x1, h.y1}}) {
    if (!part.empty()) out.push_back(part);
  }
}

}  // namespace

bool StepVersions::any() const {
  if (!pastes.empty()) return true;
  if (std::any_of(target.begin(), target.end(), [](std::uint32_t v) { return v != 0; })) return true;
  return std::any_of(reads.begin(), reads.end(),
                     [](const auto& r) { return std::any_of(r.begin(), r.end(), [](std::uint32_t v) { return v != 0; }); });
}

void plan_versions(std::span<const VersionedStep> steps, StepVersions& out) {
  out.target.assign(steps.size(), 0);
  out.reads.resize(steps.size());
  for (std::size_t s = 0; s < steps.size(); ++s) out.reads[s].assign(steps[s].reads.size(), 0);
  out.pastes.clear();

  // Each written texture's writes, in order.
  std::unordered_map<const TextureState*, std::vector<std::uint32_t>> writes;
  std::vector<const TextureState*> written;
  for (std::uint32_t s = 0; s < steps.size(); ++s) {
    auto& of = writes[steps[s].target];
    if (of.empty()) written.push_back(steps[s].target);
    of.push_back(s);
  }
  for (const TextureState* t : written) {
    const std::vector<std::uint32_t>& w = writes[t];
    if (w.size() < 2) continue;
    const bool cleared = std::all_of(w.begin(), w.end(), [&](std::uint32_t s) { return steps[s].whole; });
    const bool copied = std::all_of(w.begin(), w.end(), [&](std::uint32_t s) { return steps[s].box.has_value(); });
    if (!cleared && !copied) continue;
    // Step s reads the version of the last write before it; a step reading its own target keeps
    // the texture as it is.
    bool sound = true;
    for (std::size_t k = 0; k < w.size() && sound; ++k) {
      const std::uint32_t end = k + 1 < w.size() ? w[k + 1] : std::uint32_t(steps.size());
      for (std::uint32_t s = w[k]; s < end && sound; ++s) {
        for (const auto& [read, box] : steps[s].reads) {
          if (read != t) continue;
          if (s == w[k] || (copied && !(box && inside(*box, *steps[w[k]].box)))) sound = false;
        }
      }
    }
    if (!sound) continue;
    // The last version is drawn into the texture itself. Copied ones each hold only their box:
    // what later copies leave of it is pasted into the texture once the steps are drawn.
    for (std::size_t k = 0; k < w.size(); ++k) {
      const std::uint32_t version = k + 1 == w.size() ? 0 : std::uint32_t(k + 1);
      out.target[w[k]] = version;
      const std::uint32_t end = k + 1 < w.size() ? w[k + 1] : std::uint32_t(steps.size());
      for (std::uint32_t s = w[k] + 1; s < end; ++s) {
        for (std::size_t r = 0; r < steps[s].reads.size(); ++r) {
          if (steps[s].reads[r].first == t) out.reads[s][r] = version;
        }
      }
      if (!copied || version == 0 || !steps[w[k]].kept) continue;
      std::vector<PixelBox> left = {*steps[w[k]].box}, next;
      for (std::size_t j = k + 1; j < w.size(); ++j) {
        next.clear();
        for (const PixelBox& part : left) cut(part, *steps[w[j]].box, next);
        left.swap(next);
      }
      for (const PixelBox& part : left) out.pastes.push_back({w[k], version, part});
    }
  }
}

void TextureVersions::apply(std::vector<WaveStep>& steps, const ReadsWithin& reads_within, const UsedAfter& used_after) {
  // Most lists write each texture once (a frame's layers, each its own): nothing to plan.
  reads_.clear();
  for (const WaveStep& step : steps) reads_.push_back(step.copy ? &step.copy->dst.state() : &step.pass->desc.color.view.texture().state());
  std::sort(reads_.begin(), reads_.end());
  if (std::adjacent_find(reads_.begin(), reads_.end()) == reads_.end()) return;
  steps_.resize(steps.size());
  copy_writes_.clear();
  for (std::size_t s = 0; s < steps.size(); ++s) {
    const WaveStep& step = steps[s];
    VersionedStep& v = steps_[s];
    v.reads.clear();
    v.box.reset();
    v.whole = false;
    v.kept = true;
    if (step.copy) {
      const TextureToTextureCopy& c = *step.copy;
      const int w = int(c.extent.width), h = int(c.extent.height);
      v.target = &c.dst.state();
      v.box = PixelBox{int(c.dst_origin.x), int(c.dst_origin.y), int(c.dst_origin.x) + w, int(c.dst_origin.y) + h};
      v.reads.push_back({&c.src.state(), PixelBox{int(c.src_origin.x), int(c.src_origin.y), int(c.src_origin.x) + w, int(c.src_origin.y) + h}});
      v.kept = c.read_by_later_lists || used_after(*v.target);
    } else {
      const ColorAttachment& color = step.pass->desc.color;
      v.target = &color.view.texture().state();
      v.whole = color.load == LoadOp::Clear && color.store;
      reads_.clear();
      for (const auto& draw : step.pass->draws) sampled_textures(draw, reads_);
      for (const TextureState* t : reads_) v.reads.push_back({t, std::nullopt});
    }
    // Only textures whose texels the back end keeps get versions.
    const TextureState& target = *v.target;
    if (target.serial == 0 || target.external || target.custom || target.bytes.empty()) v.whole = false, v.box.reset();
    if (v.box) ++copy_writes_[v.target];
  }
  // Where a texture is copied into more than once, what the passes read of it.
  for (std::size_t s = 0; s < steps.size(); ++s) {
    if (!steps[s].pass) continue;
    for (auto& [t, box] : steps_[s].reads) {
      const auto copies = copy_writes_.find(t);
      if (copies != copy_writes_.end() && copies->second >= 2) box = reads_within(*steps[s].pass, *t);
    }
  }
  plan_versions(steps_, versions_);
  if (!versions_.any()) return;
  // The pastes name their textures as the copies writing them do, before those are replaced.
  pasted_.clear();
  for (const auto& paste : versions_.pastes) pasted_.push_back(steps[paste.step].copy);
  for (std::size_t s = 0; s < steps.size(); ++s) {
    const VersionedStep& v = steps_[s];
    moved_.clear();
    if (versions_.target[s] != 0) moved_.push_back({v.target, storage(*v.target, versions_.target[s])});
    for (std::size_t r = 0; r < v.reads.size(); ++r) {
      if (versions_.reads[s][r] != 0) moved_.push_back({v.reads[r].first, storage(*v.reads[r].first, versions_.reads[s][r])});
    }
    if (moved_.empty()) continue;
    WaveStep& step = steps[s];
    if (step.copy) {
      TextureToTextureCopy c = *step.copy;
      c.src = moved(c.src);
      c.dst = moved(c.dst);
      copies_.push_back(std::move(c));
      step.copy = &copies_.back();
      continue;
    }
    RenderPassCommand p = *step.pass;
    p.desc.color.view = moved(p.desc.color.view);
    groups_.clear();
    for (auto& draw : p.draws) {
      for (auto& group : draw.groups) group = moved(group);
    }
    passes_.push_back(std::move(p));
    step.pass = &passes_.back();
  }
  for (std::size_t k = 0; k < versions_.pastes.size(); ++k) {
    const StepVersions::Paste& paste = versions_.pastes[k];
    if (paste.box.empty()) continue;
    TextureToTextureCopy c;
    c.dst = pasted_[k]->dst;
    c.src = Texture(storage(c.dst.state(), paste.version));
    c.src_origin = c.dst_origin = {std::uint32_t(paste.box.x0), std::uint32_t(paste.box.y0), 0};
    c.extent = {std::uint32_t(paste.box.x1 - paste.box.x0), std::uint32_t(paste.box.y1 - paste.box.y0), 1};
    copies_.push_back(std::move(c));
    steps.push_back({nullptr, &copies_.back()});
  }
}

void TextureVersions::clear() {
  passes_.clear();
  copies_.clear();
}

void TextureVersions::end_list() {
  constexpr std::uint64_t KEEP_FOR = 64;  // lists; the texture may be gone
  ++lists_;
  std::erase_if(stores_, [&](const auto& entry) { return entry.second.used + KEEP_FOR < lists_; });
}

// Version `version` (1 on) of `t`, made the first time it is asked for: a texture of the same size
// and format, its texels zero until a step draws them.
std::shared_ptr<TextureState> TextureVersions::storage(const TextureState& t, std::uint32_t version) {
  Store& store = stores_[t.serial];
  store.used = lists_;
  while (store.storage.size() < version) {
    auto v = std::make_shared<TextureState>();
    v->label = t.label;
    v->width = t.width, v->height = t.height;
    v->format = t.format;
    v->usage = t.usage;
    v->bytes.resize(t.bytes.size());
    v->serial = next_texture_serial();
    store.storage.push_back(std::move(v));
  }
  return store.storage[version - 1];
}

// The texture, view or group a replaced step names in place of one in moved_.
Texture TextureVersions::moved(const Texture& t) const {
  for (const auto& [from, to] : moved_) {
    if (&t.state() == from) return Texture(to);
  }
  return t;
}

TextureView TextureVersions::moved(const TextureView& v) const {
  if (!v) return v;
  const Texture t = moved(v.texture());
  return t == v.texture() ? v : TextureView(t, v.format());
}

BindGroup TextureVersions::moved(const BindGroup& group) {
  if (!group) return group;
  for (const auto& [from, to] : groups_) {
    if (from == group) return to;
  }
  std::shared_ptr<BindGroupState> copy;
  for (std::size_t e = 0; e < group->entries.size(); ++e) {
    const auto* view = std::get_if<TextureView>(&group->entries[e].resource);
    if (!view) continue;
    const TextureView v = moved(*view);
    if (v.texture() == view->texture()) continue;
    if (!copy) copy = std::make_shared<BindGroupState>(*group);
    copy->entries[e].resource = v;
  }
  const BindGroup out = copy ? BindGroup(copy) : group;
  groups_.push_back({group, out});
  return out;
}

}  // namespace gpu::cpu
