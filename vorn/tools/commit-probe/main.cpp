// commit-probe <scene>: commits a built-in view through the real runtime (flattening, measure,
// layout, apply into the motion scene), changes it once, and samples the scene at fixed motion
// times. Prints one JSON line per node and sample, sorted by time and key path:
//   {"t":0.1,"path":"root/a","phase":1,"frame":[x,y,w,h],"offset":[x,y],"opacity":1}
// Numbers are rounded to 4 decimals. Scenes: enter (rows added with a delay), move (a row
// travels), grow (a growth stack gains a row), exit (a list entry leaves under the list's child
// transition; two inputs leave, one mid-composition, one showing its secret; text nodes add
// "text": what they show); colors, match and reveal (props_scenes.cpp) add their own fields after
// these; reorder and flight (flight_scenes.cpp) likewise. An unknown scene exits with status 2.
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "base/src/help_option.h"
#include "vorn-motion/src/scene/scene.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/text/edit/text_edit.h"
#include "vorn/src/view/el/growth.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn-motion/src/transition.h"
#include "vorn/src/engine/runtime/commit/measure.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/tools/commit-probe/probe_scene.h"

namespace {

using vorn::el::El;

constexpr double kSamples[] = {0, 0.05, 0.1, 0.15, 0.2, 0.3, 0.5, 1.0};

// A keyed row of the given height.
El row(std::string key, float height) { return vorn::el::group().key(key).w_full().h(height); }

using commit_probe::column;
using commit_probe::num;
using commit_probe::Scene;

// A JSON string body: quotes, backslashes and control characters escaped.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
      continue;
    }
    out += c;
  }
  return out;
}

// A list whose leaving children take its exit transition, and two inputs: one in the middle of
// a composition, one showing its secret. The second commit drops a list entry (with its own
// child) and both inputs.
Scene exit_scene() {
  auto fade = [](float duration) {
    vorn_motion::transition::Transition t;
    t.exit_spring = vorn_motion::spring::Spring{duration, 0};
    return t;
  };
  auto view = [=](bool all) {
    std::vector<El> entries{row("keep", 20)};
    if (all) entries.push_back(vorn::el::group().key("gone").w_full().h(30).child(row("inner", 10)));
    El list = column(std::move(entries)).key("list");
    vorn_motion::transition::Transition shrink = fade(0.3f);
    shrink.exit.scale = 0.5f;
    list = std::move(list).child_transition(shrink);
    std::vector<El> rows{std::move(list)};
    if (all) {
      vorn::edit::TextEdit draft;
      draft.replace_text("hello ");
      draft.set_caret(6);
      draft.preedit = vorn::edit::Preedit{vorn::SecretBuffer("wor"), std::nullopt};
      rows.push_back(vorn::el::text_input(draft, {}).key("draft").w_full().h(20).transition(fade(0.2f)));
      vorn::edit::TextEdit secret;
      secret.set_secure(true);
      secret.revealed = true;
      secret.replace_text("hunter2");
      rows.push_back(vorn::el::text_input(secret, {}).key("password").w_full().h(20).transition(fade(0.2f)));
    }
    return column(std::move(rows));
  };
  // Text nodes say what they show.
  auto shows = [](const vorn::runtime::Runtime&, const vorn::runtime::types::Node& n) {
    return n.text ? fmt::format(R"(,"text":"{}")", escaped(n.text->content)) : std::string();
  };
  Scene scene{[=] { return view(true); }, [=] { return view(false); }};
  scene.extra = shows;
  return scene;
}

std::optional<Scene> scene_named(std::string_view name) {
  if (auto props = commit_probe::props_scene(name)) return props;
  if (auto flights = commit_probe::flight_scene(name)) return flights;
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
      s.rare.deref_mut().growth = vorn::el::Owned<vorn::el::GrowthSpec>::make();
      return s;
    };
    return Scene{[=] { return stack(2); }, [=] { return stack(3); }};
  }
  if (name == "exit") return exit_scene();
  return std::nullopt;
}

}  // namespace

std::string commit_probe::num(double v) {
  double r = std::round(v * 10000.0) / 10000.0;
  if (r == 0) r = 0;
  return fmt::format("{}", r);
}

constexpr const char* kUsage = "usage: commit-probe <enter|move|grow|exit|colors|match|reveal|reorder|flight>";

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  const auto chosen = scene_named(argv[1]);
  if (!chosen) {
    std::fprintf(stderr, "commit-probe: unknown scene \"%s\" (enter, move, grow, exit, colors, match, reveal, reorder, flight)\n",
                 argv[1]);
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
  rt->motion.scene.set_time(0);
  rt->motion.scene.frame();
  *current = chosen->after;
  if (chosen->before_second) chosen->before_second(*rt);
  rt->commit(rt->transaction());

  using Line = std::tuple<double, std::string, std::string>;
  std::vector<Line> lines;
  bool again = static_cast<bool>(chosen->again);
  for (const double t : kSamples) {
    rt->clock.motion = t;
    rt->motion.scene.set_time(t);
    if (again && t >= chosen->again_at) {
      *current = chosen->again;
      rt->commit(rt->transaction());
      again = false;
    }
    rt->motion.scene.frame();
    for (const auto& n : rt->tree.nodes) {
      const auto shown = rt->motion.scene.presented(n.id);
      if (!shown) continue;
      const auto offset = rt->motion.scene.get<vorn_motion::value::Vec2>(n.id, vorn_motion::scene::kOffset)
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
