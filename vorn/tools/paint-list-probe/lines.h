#pragma once
// The paint-list probe's output lines. Records are written in the render probe's own input
// format, keys in its order, floats in their shortest round-trip form.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "vorn/src/core/motion_rules/paint.h"
#include "vorn/src/render/renderer/instance.h"

namespace vorn::tools::paint_list_probe {

// {"frame":k,"time":t,"records":n,"surfaces":m}
std::string frame_line(size_t frame, float time, size_t records, size_t surfaces);
// {"rect":[4],"radii":[4],"fill":[4],"border":[4],"params":[4],"uv":[4],"clip":[4],"fade":[4]}
std::string record_line(const render::Instance& record);
// {"path":P,"screen":[x,y,w,h],"scale":L,"on_screen":0|1}
std::string box_line(std::string_view path, const std::array<float, 4>& screen, float scale, bool on_screen);
// {"hit":P,"rect":[l,t,r,b]}
std::string hit_line(std::string_view path, const std::array<float, 4>& rect);
// {"help":P,"rect":[l,t,r,b]}: a help region, window points
std::string help_region_line(std::string_view path, const std::array<float, 4>& rect);
// {"shown":TEXT,"screen":[x,y,w,h]}: the drawn help tag, window points
std::string shown_help_line(std::string_view text, const std::array<float, 4>& screen);
// {"tool_tip":TEXT,"rect":[l,t,r,b]}: a visible piece of a help region in native mode
std::string tool_tip_line(std::string_view text, const std::array<float, 4>& rect);
// {"input_method":[x,y,w,h]}: the input-method area, window points
std::string input_method_line(const std::array<float, 4>& area);

// {"path":P,"exiting":false,"image":null|[a,b],"fill":[4],"border":[4],"text-color":[4],"shadow":[4],
//  "gradient":[4],"outline":[4],"gradient-end":[4],"overlays":[2],"effect":null|[4],"radius":r,
//  "border-width":w,"blur":b,"backdrop-blur":bb,"shadow-blur":s,"z-order":z,"flags":f,"at-once":m,"mode":n}
std::string paint_line(std::string_view path, bool exiting, const motion_gate::check::paint::Paint& paint);

}  // namespace vorn::tools::paint_list_probe
