#pragma once
// The element lines later checks read: one compact JSON object per node that has a key or a text,
// in tree order, with its fields always in this order:
//
//   {"path":"kit-quiet/#1","role":"text","label":null,"help":null,"toggled":null,"text":"Copy",
//    "rect":[24.00,60.00,40.00,17.00],"opacity":1.00,"fill":null,"color":"#2b2824ff",
//    "radius":0.00,"font":["Geist",13.00,560]}
//
// "path" is the key path the runtime's element queries answer to; "toggled" true, false or null;
// "text" the plain text (never concealed text); "rect" the drawn box in window points; "fill"
// and "color" sRGB bytes "#rrggbbaa" or null; "radius" the top-left corner; "font" the family,
// size and weight, or null. Numbers carry exactly two decimals, the weight none.
#include <string>
#include <vector>

namespace vorn::runtime { class Runtime; }

namespace wrenly_app::scene_probe {

// The names the window's sans and mono families stand for.
struct FamilyNames {
  std::string sans, mono;
};

std::vector<std::string> element_lines(const vorn::runtime::Runtime& rt, const FamilyNames& families);

}  // namespace wrenly_app::scene_probe
