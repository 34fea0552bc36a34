#pragma once
// The framework's WGSL sources. The clip maths is shared by every shader that composites a
// record, so all passes clip identically.
#include <string>
#include <string_view>
#include <vector>

namespace vorn::render {

extern const std::string_view CLIP_WGSL;
extern const std::string_view UBER_WGSL;
extern const std::string_view STRAIGHT_ALPHA_WGSL;
extern const std::string_view LAYER_GAUSSIAN_WGSL;
extern const std::string_view BACKDROP_BLUR_WGSL;
extern const std::string_view BACKDROP_COMPOSITE_WGSL;

// The uber shader module's whole source: the clip maths followed by the uber shader.
std::string uber_source();
// The backdrop blur composite's whole source: the clip maths followed by the composite.
std::string backdrop_composite_source();

// Every shader module the framework builds, by label, each with its whole source.
struct WgslModule {
  std::string label;
  std::string source;
};
std::vector<WgslModule> wgsl_modules();

}  // namespace vorn::render
