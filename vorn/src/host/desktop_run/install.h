/*
 * Connects the desktop run to the rest of the program through two function hooks, one for each
 * model type and one shared by all.
 */
#pragma once
// Makes the windows of model M members of a `--desktop` run.
#include <memory>

#include "vorn/src/app/builder/app.h"
#include "vorn/src/host/desktop_run/run.h"
#include "vorn/src/host/desktop_run/window.h"
#include "vorn/src/tooling/headless/dispatch.h"

namespace vorn::desktop {

template <class M>
void install() {
  app::desktop_member<M> = [](app::WindowSpec<M> spec, vorn::window::handle::WindowHandle handle, bool main,
                              tooling::args::Args options, bool selected,
                              float scale) -> std::shared_ptr<window::Member> {
    return window::make_window<M>(std::move(spec), std::move(handle), main, std::move(options), selected, scale);
  };
  // Each instantiation stores the same function here, so installing several models changes
  // nothing.
  tooling::headless::desktop_runner = run;
}

}  // namespace vorn::desktop
