#include "vorn/src/services/own_gpu/format.h"

#include <array>
#include <cctype>

#include "vorn/src/services/own_gpu/refusal.h"

namespace vorn::gpu::metal::resource {

namespace {

constexpr FormatEntry FORMATS[] = {
    {"r8unorm", 10, 1, true},          {"r8snorm", 12, 1, true},        {"r8uint", 13, 1, false},
    {"r8sint", 14, 1, false},          {"r16unorm", 20, 2, true},       {"r16uint", 23, 2, false},
    {"r16sint", 24, 2, false},         {"r16float", 25, 2, true},       {"rg8unorm", 30, 2, true},
    {"rg8snorm", 32, 2, true},         {"rg8uint", 33, 2, false},       {"r32uint", 53, 4, false},
    {"r32sint", 54, 4, false},         {"r32float", 55, 4, true},       {"rg16unorm", 60, 4, true},
    {"rg16uint", 63, 4, false},        {"rg16float", 65, 4, true},      {"rgba8unorm", 70, 4, true},
    {"rgba8unorm-srgb", 71, 4, true},  {"rgba8snorm", 72, 4, true},     {"rgba8uint", 73, 4, false},
    {"bgra8unorm", 80, 4, true},       {"bgra8unorm-srgb", 81, 4, true}, {"rgb10a2unorm", 90, 4, true},
    {"rg11b10ufloat", 92, 4, true},    {"rg32uint", 103, 8, false},     {"rg32float", 105, 8, true},
    {"rgba16unorm", 110, 8, true},     {"rgba16uint", 113, 8, false},   {"rgba16float", 115, 8, true},
    {"rgba32uint", 123, 16, false},    {"rgba32float", 125, 16, true},  {"depth16unorm", 250, 2, false},
    {"depth32float", 252, 4, false},
};

}  // namespace

std::string webgpu_name(::gpu::TextureFormat format) {
  const std::string_view camel = ::gpu::format_name(format);
  std::string out;
  for (std::size_t i = 0; i < camel.size(); ++i) {
    // The interface joins a format's parts in one word; WebGPU puts a hyphen before the sRGB
    // and stencil suffixes.
    const std::string_view rest = camel.substr(i);
    if (i > 0 && (rest == "Srgb" || rest == "Stencil8")) out += '-';
    out += char(std::tolower(static_cast<unsigned char>(camel[i])));
  }
  return out;
}

const FormatEntry* find_format(std::string_view name) {
  for (const auto& f : FORMATS) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::uint32_t pixel_format(std::string_view name) {
  const FormatEntry* f = find_format(name);
  if (!f) refuse("texture format " + std::string(name));
  return f->pixel_format;
}

std::uint32_t pixel_format(::gpu::TextureFormat format) { return pixel_format(webgpu_name(format)); }

FormatCapabilities format_capabilities(std::string_view name) {
  const FormatEntry* f = find_format(name);
  if (!f) return {};
  return {true, f->filterable_blendable, f->filterable_blendable};
}

}  // namespace vorn::gpu::metal::resource
