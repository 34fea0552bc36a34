/*
 * Builds a pipeline layout from the shaders themselves: each use is resolved to one entry point,
 * and the resources that entry point reaches are merged into a table keyed by group number, then
 * binding number. The table is then written out as a dense list of bind group layouts. The ordered
 * maps matter here, since they yield entries by ascending binding and make the last key the
 * largest group number.
 */
#include "vorn/src/services/own_gpu/derive.h"

#include <map>

#include "base/src/fatal.h"
#include "vorn/src/services/own_gpu/refusal.h"
#include "vorn/src/services/wgsl/reflect.h"

namespace vorn::gpu::metal::derive {

namespace {

// The layout entry a module-scope resource declares.
::gpu::BindGroupLayoutEntry entry_for(const wgsl::GlobalVar& g, const std::string& label) {
  ::gpu::BindGroupLayoutEntry e;
  e.binding = *g.binding;
  const auto& t = *g.type;
  if (g.space == wgsl::Space::Uniform) {
    e.type = ::gpu::BindingType::UniformBuffer;
  } else if (g.space == wgsl::Space::Storage) {
    e.type = ::gpu::BindingType::StorageBuffer;
    // An access other than read_write counts as read-only, an empty one included.
    e.read_only = g.access != "read_write";
  } else if (t.kind == wgsl::TypeKind::Sampler) {
    e.type = ::gpu::BindingType::Sampler;
  } else if (t.kind == wgsl::TypeKind::Texture) {
    e.type = ::gpu::BindingType::Texture;
    // A depth texture is ruled out by name first, so its element type is not read. A color texture
    // of f32 gives true, one of u32 false.
    e.filterable = t.name != "texture_depth_2d" && t.element->kind == wgsl::TypeKind::F32;
  } else {
    refuse(label + ": a binding of type " + wgsl::type_text(t));
  }
  return e;
}

}  // namespace

std::shared_ptr<const layout::LayoutRaw> layout(const std::string& label, const std::vector<Use>& uses) {
  std::map<std::uint32_t, std::map<std::uint32_t, ::gpu::BindGroupLayoutEntry>> groups;
  for (const auto& use : uses) {
    const auto* ir = use.module ? std::get_if<std::shared_ptr<const shader::Ir>>(&use.module->kind) : nullptr;
    if (!ir) refuse(label + ": a layout derived from a precompiled library's entry points");
    const auto& checked = (*ir)->parsed();
    const wgsl::ShaderStage want = use.stage == layout::VERTEX     ? wgsl::ShaderStage::Vertex
                                   : use.stage == layout::FRAGMENT ? wgsl::ShaderStage::Fragment
                                                                   : wgsl::ShaderStage::Compute;
    std::optional<std::uint32_t> found;
    bool several = false;
    for (std::uint32_t i = 0; i < checked.module.functions.size(); ++i) {
      const auto& f = checked.module.functions[i];
      if (f.stage != want || (use.entry && f.name != *use.entry)) continue;
      // Records a second match, which is an error just when the use gave no entry name.
      several |= found.has_value();
      found = i;
    }
    if (!found || (!use.entry && several)) {
      vorn::fatal(label + ": " +
                  (use.entry ? "no entry point " + *use.entry
                             : std::string("no single ") + shader::stage_title(use.stage) + " entry point"));
    }
    const std::uint32_t bit = layout::STAGE_BITS[use.stage];
    for (auto g : checked.uses[*found].globals) {
      const auto& global = checked.module.globals[g];
      if (!global.group || !global.binding) continue;
      auto& group = groups[*global.group];
      auto it = group.find(*global.binding);
      // The entry is built once per slot; a later use adds its stage bit alone. A uniform read by
      // a vertex and a fragment entry point ends as one entry with both bits.
      if (it == group.end()) it = group.emplace(*global.binding, entry_for(global, label)).first;
      it->second.visibility |= bit;
    }
  }
  std::vector<std::shared_ptr<const layout::BindGroupLayout>> layouts;
  // With groups 0 and 2 in use the last key is 2, so the count is 3 and group 1 gets an empty
  // layout. This keeps list positions equal to group numbers.
  const std::uint32_t count = groups.empty() ? 0 : groups.rbegin()->first + 1;
  for (std::uint32_t g = 0; g < count; ++g) {
    std::vector<::gpu::BindGroupLayoutEntry> entries;
    if (auto it = groups.find(g); it != groups.end()) {
      for (const auto& [binding, e] : it->second) entries.push_back(e);
    }
    layouts.push_back(layout::BindGroupLayout::create(std::move(entries)));
  }
  return layout::PipelineLayout::from_groups(layouts, 0);
}

}  // namespace vorn::gpu::metal::derive
