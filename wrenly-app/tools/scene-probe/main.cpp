// scene-probe: one window run through the headless runner's own set-up and loop, printing at the
// snapshot frame one element line per keyed or text node (element_lines.h) instead of a picture.
//
//   scene-probe --gallery light|dark|zh-light|zh-dark [--at T] [--size WxH] [--scale S] [--snap F]
//   scene-probe [--scene NAME] [--script S.json] [--at T] [--size WxH] [--scale S] [--window main]
//   ... [--a11y]
//
// --gallery shows the widget kit; without it the application's main window runs, with its
// scenes. --snap F writes the snapshot's PNG as well. --a11y prints, in place of the element lines,
// the window's accessibility tree as one line of JSON. Any problem: one line on standard error,
// exit status 2.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sys/a11y_model/dump.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/tooling/headless/headless.h"
#include "wrenly-app/src/declare.h"
#include "wrenly-app/tools/scene-probe/element_lines.h"
#include "wrenly-app/tools/scene-probe/gallery.h"

namespace {

using namespace wrenly_app;
using namespace wrenly_app::scene_probe;
namespace args = vorn::tooling::args;

[[noreturn]] void refuse(const std::string& problem) {
  std::fprintf(stderr, "scene-probe: %s\n", problem.c_str());
  std::exit(2);
}

std::function<void(vorn::runtime::Runtime&)> printer(FamilyNames names, bool a11y) {
  return [names = std::move(names), a11y](vorn::runtime::Runtime& rt) {
    if (a11y) std::printf("%s\n", vorn::a11y::dump::json(rt.accessibility_tree()).dump().c_str());
    else
      for (const std::string& line : element_lines(rt, names)) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const args::Args options = args::Args::parse_from(arguments);
  const std::vector<std::string>& rest = vorn::tooling::extra_args();
  std::optional<Gallery> gallery;
  bool a11y = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == "--a11y") {
      a11y = true;
      continue;
    }
    if (rest[i] != "--gallery") refuse("unknown option " + rest[i]);
    if (i + 1 == rest.size()) refuse("--gallery needs light, dark, zh-light or zh-dark");
    gallery = gallery_named(rest[++i]);
    if (!gallery) refuse("--gallery " + rest[i] + ": not light, dark, zh-light or zh-dark");
  }

  if (gallery) {
    if (options.scene || options.window) refuse("--gallery has no scenes and one window");
    vorn::app::App<Gallery> app = gallery_app(*gallery);
    const FamilyNames names{app.spec.sans, app.spec.mono};
    vorn::tooling::headless::headless_configured(std::move(app), options, false, printer(names, a11y));
    return 0;
  }
  if (options.window && *options.window != "main") refuse("--window " + *options.window + ": only main is shown yet");
  vorn::app::App<App> app = declare(std::filesystem::path());
  const FamilyNames names{app.spec.sans, app.spec.mono};
  const bool transparent = app.options.transparent;
  vorn::tooling::headless::headless_configured(std::move(app), options, transparent, printer(names, a11y));
  return 0;
}
