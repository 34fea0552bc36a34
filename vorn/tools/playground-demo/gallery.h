#pragma once
// playground-demo's window: a small gallery of scenes and pages declared to the component
// playground, for trying it headless and in a window.
//
// Scenes "cards/plain", "cards/shadow", "lists/long" (a scrolling stage) and "home"; pages
// "about" (plain) and "counter" (a story with a state of its own, variants Small and Large, a side
// column that takes keys, and triggers 'r' "Restart" and 'x', which queues two steps 0.2 s apart,
// the second sending a key to the stage). Stage sizes Phone 390 x 844 and Tablet 820 x 1180; the
// Pages group first; the open bar; ctrl+shift+p toggles.
#include "vorn/src/app/builder/app.h"

namespace playground_demo {

struct Gallery {
  bool shadow = false;
  bool long_list = false;
  bool home = false;
};

vorn::app::App<Gallery> declare();

}  // namespace playground_demo
