#pragma once
// The window probe's application: a focused single-line input "field", a button "button"
// counting presses, a box "hover" and a 200-row scrolling "list", in one 640 by 400 point window.
#include "vorn/src/app/builder/app.h"
#include "vorn/src/text/edit/text_edit.h"

namespace window_probe {

struct Probe {
  vorn::edit::TextEdit field;
  int presses = 0;
  bool focused = true;  // the window has focus
};

vorn::app::App<Probe> declare();

}  // namespace window_probe
