// playground-demo: a window that declares a component playground (see gallery.h), run with the
// framework's developer options.
#include "vorn/src/host/desktop_run/install.h"
#include "vorn/src/tooling/headless/headless.h"
#include "vorn/src/host/window_host/host.h"
#include "vorn/tools/playground-demo/gallery.h"

int main() {
  vorn::tooling::headless::install<playground_demo::Gallery>();
  vorn::desktop::install<playground_demo::Gallery>();
  vorn::window::host::install<playground_demo::Gallery>();
  playground_demo::declare().run();
  return 0;
}
