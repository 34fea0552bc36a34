#pragma once
// A window whose views are committed into the motion scene and painted with `build()`, and the
// plain keyed card the paint tests draw.
#include <algorithm>
#include <string>
#include <vector>

#include "vorn/src/render/renderer/layers.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime::testing {

struct PaintedWindow : Window {
  PaintedWindow() : Window(400, 300, 2) {}
  void paint(ViewFn fn) {
    *view = std::move(fn);
    rt->commit(rt->transaction());
    rt->motion.scene.present();
    rt->build();
  }
  size_t count(float k) const {
    return size_t(std::count_if(rt->output.instances.begin(), rt->output.instances.end(),
                                [k](const render::Instance& r) { return r.kind() == k; }));
  }
  std::vector<render::Instance> of(float k) const {
    std::vector<render::Instance> out;
    for (const render::Instance& r : rt->output.instances)
      if (r.kind() == k) out.push_back(r);
    return out;
  }
  // The first box record whose colour channels are `fill`'s, whatever its alpha.
  const render::Instance* box_of(const color::Color& fill) const {
    for (const render::Instance& r : rt->output.instances) {
      const float a = r.fill[3];
      if (r.kind() == render::kind::ROUNDED && a > 0 && r.fill[0] / a == fill.r && r.fill[1] / a == fill.g &&
          r.fill[2] / a == fill.b)
        return &r;
    }
    return nullptr;
  }
};

inline el::El card(std::string key, float w, float h, color::Color fill = {1, 1, 1, 1}) {
  el::El e = el::group().key(key).size(w, h);
  e.visual.fill = fill;
  return e;
}

}  // namespace vorn::runtime::testing
