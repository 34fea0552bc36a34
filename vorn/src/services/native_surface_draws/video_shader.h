#pragma once
// The surface shader, module "video": one four-vertex strip over an element's box whose
// fragments place the picture (fit, fill or natural size, alignment, quarter turns, mirroring),
// convert its BGRA or YCbCr samples to premultiplied linear colour, and apply the box's corners,
// the soft clip edges, the rounded clip and the opacity as the instance shader does.
#include <string>
#include <string_view>

namespace vorn::native_surface::pipeline {

// The module's source: the renderer's shared clip maths (`clip_wgsl`, which defines
// `sd_rounded` and `clip_alpha`) followed by the surface shader itself.
std::string video_shader_source(std::string_view clip_wgsl);

}  // namespace vorn::native_surface::pipeline
