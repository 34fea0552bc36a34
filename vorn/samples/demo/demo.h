#pragma once
// vorn-demo: a small application of the framework for trying its pieces together headless.
// One 640 by 400 point window: a card with a rounded border and a shadow, a heading, a
// paragraph with a Chinese line, a long list with faded edges and a group drawn at reduced
// opacity. Half a second in, the poll moves a named box into the other column (the box flies
// there) and changes its colour; losing window focus dims the heading. From its first poll the
// window records its motion on a rewind tape (the last five seconds) that the model holds.
#include <optional>

#include "vorn/src/app/builder/app.h"
#include "vorn/src/core/rewind/rewind.h"

namespace vorn_demo {

struct Demo {
  bool moved = false;   // the box sits in the right-hand column
  bool focused = true;  // the window has focus
  bool dark = false;
  // The window's rewind tape, handed to the runtime by the first poll; any clone reads it.
  std::optional<vorn::rewind::Rewind> tape;
};

// The application with its one window and the scenes start, moved and dark.
vorn::app::App<Demo> declare();

}  // namespace vorn_demo
