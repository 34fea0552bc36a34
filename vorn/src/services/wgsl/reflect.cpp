/*
 * Summarises a checked module as its bound resources, entry points and overrides, and writes that
 * summary as JSON. reflect() collects the resources first, because entry points refer to them by
 * index into that list, and reflection_json() turns the indices back into names. The module must
 * have been through the checker, since the types of its globals and overrides are followed without
 * a null test.
 */
#include "vorn/src/services/wgsl/reflect.h"

#include <algorithm>

namespace vorn::gpu::metal::wgsl {

Reflection reflect(const Checked& checked) {
  const Module& m = checked.module;
  Reflection r;
  // Maps a global's index to its place in r.resources, with -1 for a global that lacks a group or
  // a binding. A private global followed by a bound one gives -1, 0.
  std::vector<std::int32_t> resource_of(m.globals.size(), -1);
  for (std::uint32_t i = 0; i < m.globals.size(); ++i) {
    const auto& g = m.globals[i];
    if (!g.group || !g.binding) continue;
    ResourceInfo info;
    info.name = g.name;
    info.group = *g.group;
    info.binding = *g.binding;
    info.space = g.space;
    info.access = g.access;
    info.type = type_text(*g.type);
    const auto& t = *g.type;
    // The address space decides for buffers, and the type is looked at only for the rest. A bound
    // global that is neither a buffer nor a sampler counts as a texture.
    info.kind = g.space == Space::Uniform   ? ResourceKind::Uniform
                : g.space == Space::Storage ? ResourceKind::Storage
                : t.kind == TypeKind::Sampler ? ResourceKind::Sampler
                                              : ResourceKind::Texture;
    if (g.space == Space::Uniform || g.space == Space::Storage) {
      info.size = t.size;
      info.runtime_sized = runtime_sized(t);
      if (info.runtime_sized) {
        // The runtime-sized array is either the whole variable or the last member of its
        // structure, and the stride is that array's.
        const Type& tail = t.kind == TypeKind::Array ? t : *t.members.back().type;
        info.stride = stride(tail);
      }
    }
    resource_of[i] = std::int32_t(r.resources.size());
    r.resources.push_back(std::move(info));
  }
  for (std::uint32_t f = 0; f < m.functions.size(); ++f) {
    const auto& fn = m.functions[f];
    if (fn.stage == ShaderStage::None) continue;
    EntryInfo e;
    e.name = fn.name;
    e.stage = fn.stage;
    for (std::size_t i = 0; i < fn.workgroup_size.size(); ++i) {
      // A size with no constant integer value counts as 1. The parser accepts at most three sizes,
      // which keeps i within the array.
      e.workgroup[i] = std::uint32_t(constant_integer(m, *fn.workgroup_size[i]).value_or(1));
    }
    for (auto g : checked.uses[f].globals) {
      // A function may use globals without a binding, such as private ones; they are left out.
      if (resource_of[g] >= 0) e.resources.push_back(std::uint32_t(resource_of[g]));
    }
    // Sorted indices put the resources in declaration order.
    std::sort(e.resources.begin(), e.resources.end());
    r.entries.push_back(std::move(e));
  }
  for (const auto& o : m.overrides) {
    r.overrides.push_back({o.name, o.id, type_text(*o.type), o.init != nullptr});
  }
  return r;
}

namespace {

const char* kind_name(ResourceKind k) {
  // Indexed by the enum's value, so the names must keep the order of ResourceKind.
  static constexpr const char* NAMES[] = {"uniform", "storage", "texture", "sampler"};
  return NAMES[static_cast<int>(k)];
}

std::string quoted_text(const std::string& s) { return "\"" + s + "\""; }  // names are identifiers: nothing to escape

}  // namespace

std::string reflection_json(const Reflection& r) {
  std::string out = "{\"entries\":[";
  for (std::size_t i = 0; i < r.entries.size(); ++i) {
    const auto& e = r.entries[i];
    // The comma goes before every element but the first, so an empty list stays valid JSON.
    out += i ? "," : "";
    out += "{\"name\":" + quoted_text(e.name) + ",\"stage\":" + quoted_text(stage_name(e.stage)) +
           ",\"workgroup\":[" + std::to_string(e.workgroup[0]) + "," + std::to_string(e.workgroup[1]) + "," +
           std::to_string(e.workgroup[2]) + "],\"resources\":[";
    for (std::size_t k = 0; k < e.resources.size(); ++k) {
      out += (k ? "," : "") + quoted_text(r.resources[e.resources[k]].name);
    }
    out += "]}";
  }
  out += "],\"resources\":[";
  for (std::size_t i = 0; i < r.resources.size(); ++i) {
    const auto& res = r.resources[i];
    out += i ? "," : "";
    out += "{\"name\":" + quoted_text(res.name) + ",\"group\":" + std::to_string(res.group) +
           ",\"binding\":" + std::to_string(res.binding) + ",\"kind\":" + quoted_text(kind_name(res.kind)) +
           ",\"space\":" + quoted_text(space_name(res.space)) + ",\"access\":" + quoted_text(res.access) +
           ",\"type\":" + quoted_text(res.type) + ",\"size\":" + std::to_string(res.size) +
           ",\"runtime_sized\":" + (res.runtime_sized ? "true" : "false") + ",\"stride\":" + std::to_string(res.stride) +
           "}";
  }
  out += "],\"overrides\":[";
  for (std::size_t i = 0; i < r.overrides.size(); ++i) {
    const auto& o = r.overrides[i];
    out += i ? "," : "";
    out += "{\"name\":" + quoted_text(o.name) + ",\"id\":" + (o.id ? std::to_string(*o.id) : "null") +
           ",\"type\":" + quoted_text(o.type) + ",\"default\":" + (o.has_default ? "true" : "false") + "}";
  }
  out += "]}";
  return out;
}

}  // namespace vorn::gpu::metal::wgsl
