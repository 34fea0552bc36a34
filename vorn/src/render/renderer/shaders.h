#pragma once
// The framework's WGSL sources. The clip maths is shared by every shader that composites a
// record, so all passes clip identically.
#include <span>
#include <string>
#include <string_view>

namespace vorn::render {

extern const std::string_view CLIP_WGSL;
extern const std::string_view STRAIGHT_ALPHA_WGSL;
extern const std::string_view LAYER_GAUSSIAN_WGSL;
extern const std::string_view BACKDROP_BLUR_WGSL;

// The uber shader module's whole source: the clip maths followed by the uber shader.
std::string uber_source();
// The straight-alpha conversion module's whole source.
std::string straight_alpha_source();
// The layer blur and the backdrop blur pyramid.
std::string layer_gaussian_source();
std::string backdrop_blur_source();
// The backdrop blur composite's whole source: the clip maths followed by the composite.
std::string backdrop_composite_source();
// The native-surface shader's whole source: the clip maths followed by the surface shader.
std::string video_source();

// A WGSL module the renderer can build, by the name tools know it by.
struct WgslModule {
  std::string_view name;
  std::string (*source)();  // the module's source exactly as handed to the GPU interface
};

// Every module the renderer can build, in a fixed order.
std::span<const WgslModule> wgsl_modules();

}  // namespace vorn::render
