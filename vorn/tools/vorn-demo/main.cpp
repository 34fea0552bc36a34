// vorn-demo: runs the demonstration window (see demo.h) with the framework's developer options.
#include "vorn/src/host/desktop_run/install.h"
#include "vorn/src/tooling/headless/headless.h"
#include "vorn/src/host/window_host/host.h"
#include "vorn/samples/demo/demo.h"

int main() {
  vorn::tooling::headless::install<vorn_demo::Demo>();
  vorn::desktop::install<vorn_demo::Demo>();
  vorn::window::host::install<vorn_demo::Demo>();
  vorn_demo::declare().run();
  return 0;
}
