#pragma once
// The paint-list probe's output lines. Records are written in the render probe's own input
// format, keys in its order, floats in their shortest round-trip form.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "vorn/src/render/instance.h"

namespace vorn::tools::paint_list_probe {

// {"frame":k,"time":t,"records":n,"surfaces":m}
std::string frame_line(size_t frame, float time, size_t records, size_t surfaces);
// {"rect":[4],"radii":[4],"fill":[4],"border":[4],"params":[4],"uv":[4],"clip":[4],"fade":[4]}
std::string record_line(const render::Instance& record);
// {"path":P,"screen":[x,y,w,h],"scale":L,"on_screen":0|1}
std::string box_line(std::string_view path, const std::array<float, 4>& screen, float scale, bool on_screen);
// {"hit":P,"rect":[l,t,r,b]}
std::string hit_line(std::string_view path, const std::array<float, 4>& rect);

}  // namespace vorn::tools::paint_list_probe
