#pragma once
// Attaching a window's declared playground to its runtime at window start: on-screen windows,
// desktop members and headless runs each call `attach` with their copies of the command line's
// `--playground` and `--variant`.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "vorn/src/app/builder/app.h"
#include "vorn/src/app/desktop/displays.h"
#include "vorn/src/core/dev_options/args.h"
#include "vorn/src/view/playground/attach.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::playground {

// Builds the live state the declaration asks for and installs it in the runtime, replacing any
// there; nothing when the playground does not attach. A story or variant the command line names
// and the playground cannot find ends the run with the lookup's line (status 2). An on-screen
// window keeps its column widths in the preference file of the application id, else of its
// title.
template <class M>
void attach(runtime::ModelRuntime<M>& rt, std::optional<Playground<M>> declaration, const app::AppSpec<M>& spec,
            std::optional<tooling::args::Playground> story, std::optional<std::string> variant, bool windowed) {
  StoryOption wish;
  if (story) wish.emplace(std::move(story->story));
  const std::string id = tooling::app_id().value_or(spec.title);
  auto live = prepare(std::move(declaration), spec, std::move(wish), std::move(variant), windowed, id);
  if (!live) tooling::args::die(live.error());
  if (*live) rt.playground = std::move(*live);
}

}  // namespace vorn::playground
