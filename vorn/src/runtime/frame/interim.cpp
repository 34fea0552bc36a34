// Interim bodies of the services the frame turn calls before their owners land: each gives the
// answer of a window in which that service has nothing to do yet. A service that lands replaces
// its body here with its own definition.
#include <algorithm>
#include <cmath>

#include "vorn/src/el/input_spec.h"
#include "vorn/src/runtime/runtime.h"

namespace vorn::runtime {

// --- keys: the stages other services own answer that they did not take the key ---
bool Runtime::route_stage_key(const edit::keys::KeyEvent& event, el::tx::Tx& tx) { return route_key(event, false, tx); }
bool Runtime::playground_key(const edit::keys::KeyEvent&, bool, el::tx::Tx&, bool&) { return false; }
bool Runtime::playground_escape(const edit::keys::KeyEvent&, el::tx::Tx&) { return false; }

// --- title bar (the title-bar service replaces these): the outcome the host reads after a
// press, with the double-press test of two presses within the interval and 4 points ---
namespace {
bool titlebar_double(const std::optional<std::pair<double, std::array<float, 2>>>& last, double now, float x, float y,
                     double interval) {
  return last && now - last->first <= interval && std::fabs(x - last->second[0]) <= 4 && std::fabs(y - last->second[1]) <= 4;
}
}  // namespace
void Runtime::press_region(double now, float x, float y, double interval) {
  if (titlebar_double(titlebar_last_press, now, x, y, interval)) {
    titlebar_last_press.reset();
    titlebar_outcome = titlebar_press::Outcome::DoubleClick;
    return;
  }
  titlebar_last_press = std::pair{now, std::array<float, 2>{x, y}};
  titlebar_outcome = titlebar_press::Outcome::WindowDrag;
}
void Runtime::press_empty(double now, float x, float y, double interval) {
  if (!(y < title_inset)) return;
  if (titlebar_double(titlebar_last_press, now, x, y, interval)) {
    titlebar_last_press.reset();
    titlebar_outcome = titlebar_press::Outcome::DoubleClick;
    return;
  }
  titlebar_last_press = std::pair{now, std::array<float, 2>{x, y}};
}

// --- playground (the component playground replaces this): the model itself ---
states::States Runtime::handler_states() { return states(); }

// Headless: links are recorded for tooling, never opened.
void Runtime::open_links(std::vector<el::tx::QueuedLink> links) {
  for (el::tx::QueuedLink& link : links) open_urls.push_back(std::move(link.link));
}

}  // namespace vorn::runtime
