// commit-probe <scene>: commits a built-in view through the real runtime (flattening, measure,
// layout, apply into the motion scene), changes it once, and samples the scene at fixed motion
// times. Prints one JSON line per node and sample, sorted by time and key path:
//   {"t":0.1,"path":"root/a","phase":1,"frame":[x,y,w,h],"offset":[x,y],"opacity":1}
// Numbers are rounded to 4 decimals. Scenes: enter (rows added with a delay), move (a row
// travels), grow (a growth stack gains a row); colors, match and reveal (props_scenes.cpp) add
// their own fields after these. An unknown scene exits with status 2.
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "vorn-motion/src/scene/scene.h"
#include "vorn/src/el/el.h"
#include "vorn/src/el/growth.h"
#include "vorn/src/runtime/commit/measure.h"
#include "vorn/src/runtime/runtime.h"
#include "vorn/src/text/text_system.h"
#include "vorn/tools/commit-probe/probe_scene.h"

namespace {

using vorn::el::El;

constexpr double kSamples[] = {0, 0.05, 0.1, 0.15, 0.2, 0.3, 0.5, 1.0};

// A keyed row of the given height.
El row(std::string key, float height) { return vorn::el::group().key(key).w_full().h(height); }

El column(std::vector<El> rows) {
  El c = vorn::el::group().key("root").children(std::move(rows));
  c.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return c;
}

using commit_probe::num;
using commit_probe::Scene;

std::optional<Scene> scene_named(std::string_view name) {
  if (auto props = commit_probe::props_scene(name)) return props;
  if (name == "enter") {
    return Scene{[] { return column({row("a", 20), row("b", 20)}); },
                 [] {
                   std::vector<El> rows{row("a", 20), row("b", 20)};
                   for (int i = 0; i < 2; ++i) {
                     El r = row(i == 0 ? "c" : "d", 20);
                     r.visual.cold.deref_mut().enter_delay = 0.1f * static_cast<float>(i + 1);
                     rows.push_back(std::move(r));
                   }
                   return column(std::move(rows));
                 }};
  }
  if (name == "move") {
    return Scene{[] { return column({row("a", 20), row("b", 20), row("c", 20)}); },
                 [] { return column({row("a", 50), row("b", 20), row("c", 20)}); }};
  }
  if (name == "grow") {
    auto stack = [](size_t rows) {
      std::vector<El> children;
      for (size_t i = 0; i < rows; ++i) children.push_back(row("r" + std::to_string(i), 24));
      El s = column(std::move(children));
      s.growth = vorn::el::Owned<vorn::el::GrowthSpec>::make();
      return s;
    };
    return Scene{[=] { return stack(2); }, [=] { return stack(3); }};
  }
  return std::nullopt;
}

}  // namespace

std::string commit_probe::num(double v) {
  double r = std::round(v * 10000.0) / 10000.0;
  if (r == 0) r = 0;
  return fmt::format("{}", r);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: commit-probe <enter|move|grow|colors|match|reveal>\n");
    return 2;
  }
  const auto chosen = scene_named(argv[1]);
  if (!chosen) {
    std::fprintf(stderr, "commit-probe: unknown scene \"%s\" (enter, move, grow, colors, match, reveal)\n", argv[1]);
    return 2;
  }

  auto current = std::make_shared<std::function<El()>>(chosen->before);
  // The scenes draw no text: a text system without fonts, and without walking the installed ones.
  vorn::text::TextSystem::Options no_fonts;
  no_fonts.system_files = std::vector<sys::font_collection::FontFile>{};
  auto text = std::make_unique<vorn::text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                                       std::pair<std::string, std::string>{"Inter", "Inter"},
                                                       std::move(no_fonts));
  auto rt = vorn::runtime::ModelRuntime<int>::with_text(
      0, [current](const int&, vorn::runtime::cx::Cx&) { return (*current)(); }, false, std::move(text), 400, 300, 2);
  rt->commit(rt->transaction());
  rt->scene.set_time(0);
  rt->scene.frame();
  *current = chosen->after;
  rt->commit(rt->transaction());

  using Line = std::tuple<double, std::string, std::string>;
  std::vector<Line> lines;
  bool again = static_cast<bool>(chosen->again);
  for (const double t : kSamples) {
    rt->motion_clock = t;
    rt->scene.set_time(t);
    if (again && t >= chosen->again_at) {
      *current = chosen->again;
      rt->commit(rt->transaction());
      again = false;
    }
    rt->scene.frame();
    for (const auto& n : rt->nodes) {
      const auto shown = rt->scene.presented(n.id);
      if (!shown) continue;
      const auto offset = rt->scene.get<vorn_motion::value::Vec2>(n.id, vorn_motion::scene::kOffset)
                              .value_or(vorn_motion::value::Vec2{});
      lines.emplace_back(t, n.path,
                         fmt::format(R"({{"t":{},"path":"{}","phase":{},"frame":[{},{},{},{}],"offset":[{},{}],"opacity":{}}})",
                                     num(t), n.path, static_cast<uint32_t>(shown->phase), num(shown->rect.x),
                                     num(shown->rect.y), num(shown->rect.width), num(shown->rect.height),
                                     num(offset.x), num(offset.y), num(shown->opacity)));
      if (chosen->extra) {
        std::string& line = std::get<2>(lines.back());
        line.insert(line.size() - 1, chosen->extra(*rt, n));
      }
    }
  }
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
  });
  for (const auto& line : lines) std::printf("%s\n", std::get<2>(line).c_str());
  return 0;
}
