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
bool Runtime::selection_key(const edit::keys::KeyEvent&, el::tx::Tx&) { return false; }
bool Runtime::playground_escape(const edit::keys::KeyEvent&, el::tx::Tx&) { return false; }
// --- selection (the selection service replaces these) ---
bool Runtime::press_link(const std::string&, uint32_t, el::tx::Tx&) { return false; }
bool Runtime::secondary_press_link(const std::string&, uint32_t, float, float, el::tx::Tx&) { return false; }

// --- selection (the selection service replaces these): no text index, link or selection, so
// no selection starts ---
std::optional<uint32_t> Runtime::text_index_at(size_t node, std::array<float, 2> p) const {
  return turn.text_index_at ? turn.text_index_at(*this, node, p) : std::nullopt;
}
std::optional<uint32_t> Runtime::link_at(size_t node, std::array<float, 2> p) const {
  return turn.link_at ? turn.link_at(*this, node, p) : std::nullopt;
}
std::pair<uint32_t, uint32_t> Runtime::unit_in(size_t, uint32_t index, uint8_t) const { return {index, index}; }
std::optional<std::string> Runtime::selection_holder_end() const { return std::nullopt; }
void Runtime::seal_between() {}
std::optional<std::string> Runtime::copy_text() const { return std::nullopt; }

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
