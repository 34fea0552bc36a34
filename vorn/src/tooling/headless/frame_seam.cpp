/*
 * Gives the headless loop plain functions over the runtime's fields and methods, so that it needs
 * no knowledge of their layout. Most calls forward directly; the setters that write a field
 * themselves also raise `app.dirty`, which makes the next commit pick the change up. The element
 * listing and the next wake time are worked out here from the runtime's own data.
 */
#include "vorn/src/tooling/headless/frame_seam.h"

#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/engine/runtime/commit/elements/element_info.h"
#include "vorn/src/engine/runtime/commit/elements/elements.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::tooling::headless::frame_seam {

// The headless runner's frames advance the clock only after their input and commits: all of the
// elapsed time is the post part.
bool frame_step(runtime::Runtime& runtime, frame::clock::FrameClock& clock, frame::Instant at, double elapsed) {
  return clock.advance_by(runtime, at, elapsed).first;
}

// Relies on `timers` keeping its earliest entry at the front. The catch-up time replaces it only
// when strictly earlier: a timer at 2.0 and a catch-up at 1.5 give 1.5, and with neither the
// result is none.
std::optional<double> next_wake(const runtime::Runtime& runtime) {
  std::optional<double> next;
  if (!runtime.clock.timers.empty()) next = runtime.clock.timers.front();
  if (runtime.clock.catch_up && (!next || runtime.clock.catch_up->first < *next)) next = runtime.clock.catch_up->first;
  return next;
}

void change_viewport(runtime::Runtime& runtime, float width, float height, float scale) {
  runtime.change_viewport(width, height, scale);
}

void window_focus(runtime::Runtime& runtime, bool focused) { runtime.window_focus(focused); }

// An update ran outside `update_if`: its changes reach the screen with the next commit.
void mark_changed(runtime::Runtime& runtime) { runtime.app.dirty = true; }

void set_transparent(runtime::Runtime& runtime, bool transparent) {
  // Setting the same value again returns early, so a repeated call does not force another commit.
  if (runtime.output.transparent_window == transparent) return;
  runtime.output.transparent_window = transparent;
  runtime.app.dirty = true;
}

void show_scroll_bars(runtime::Runtime& runtime, std::uint8_t shown) {
  // Only entry 2 of the style is compared and replaced; the other entries keep their values.
  if (runtime.window.scroll_bars.style[2] == shown) return;
  runtime.window.scroll_bars.style[2] = shown;
  runtime.app.dirty = true;
}

// No dirty flag is raised here: what a moved origin entails is left to the runtime's own method.
void set_window_origin(runtime::Runtime& runtime, float x, float y) { runtime.set_window_origin(x, y); }

void set_fit_height(runtime::Runtime& runtime, bool fit) {
  if (runtime.window.fit_height == fit) return;
  runtime.window.fit_height = fit;
  runtime.app.dirty = true;
}

float content_height(runtime::Runtime& runtime) { return runtime.content_height(); }

void drop_content_height(runtime::Runtime& runtime, float height) { runtime.drop_content_height(height); }

void open_popups(runtime::Runtime& runtime) { runtime.open_popup_headless(); }

// The result is inverted from the runtime's: none means the answer was accepted, and a string is
// the text of the refusal.
std::optional<std::string> resolve_popup(runtime::Runtime& runtime, const std::optional<std::string>& pick) {
  auto answered = runtime.resolve_popup(pick);
  if (!answered) return answered.error().display();
  return std::nullopt;
}

bool srgb_blend(runtime::Runtime& runtime) { return runtime.commits.srgb_blend; }

std::optional<std::array<float, 2>> find(runtime::Runtime& runtime, const std::string& key) {
  return runtime::elements::find(runtime, key);
}

// The runtime's element list, reduced to what the loop reads.
std::vector<Listed> elements(runtime::Runtime& runtime) {
  std::vector<Listed> out;
  std::vector<runtime::elements::ElementInfo> listed = runtime.elements();
  // Parents are node indices; the listing numbers its own entries.
  std::unordered_map<size_t, size_t> at_node;
  // The map is completed before any parent is looked up, so a parent is found wherever it stands
  // in the listing. With nodes 7 and 12 at entries 0 and 1, an element whose parent is node 12
  // gets parent 1.
  for (size_t i = 0; i < listed.size(); ++i)
    if (listed[i].node) at_node.emplace(*listed[i].node, i);
  for (runtime::elements::ElementInfo& e : listed) {
    // Stays none for an element without a parent and for one whose parent node has no entry of its
    // own.
    std::optional<size_t> parent;
    if (e.parent)
      if (const auto found = at_node.find(*e.parent); found != at_node.end()) parent = found->second;
    // The strings can be moved out because `listed` is a local copy that is not read again.
    // Entries are added one for one and in order, which keeps the parent indices valid for `out`.
    out.push_back(Listed{std::move(e.path), std::move(e.key), std::move(e.role), e.opacity, e.rect.x, e.rect.y,
                         e.rect.w, e.rect.h, e.exiting, parent});
  }
  return out;
}

std::optional<std::array<float, 2>> pointer(runtime::Runtime& runtime) { return runtime.pointer.position; }

std::array<float, 4> clear_color(runtime::Runtime& runtime) { return runtime.clear_color(); }

bool prepare_paint(runtime::Runtime& runtime, render::Renderer& renderer, const gpu::Device& device,
                   const gpu::Queue& queue, std::uint32_t width, std::uint32_t height) {
  // Without a text system there is no glyph atlas to hand over, so the renderer is left untouched.
  if (!runtime.text) return false;
  renderer.prepare_surfaces(device, queue, runtime.paint.surface_draws, width, height);
  renderer.prepare(device, queue, runtime.text->atlas(), runtime.output.instances, width, height);
  // Both prepare calls have run by now, even for an empty list; the answer depends on the
  // instances alone.
  return !runtime.output.instances.empty();
}

std::size_t instance_count(runtime::Runtime& runtime) { return runtime.output.instances.size(); }
// Counts the entries of the layout's map, not the elements that `elements` lists.
std::size_t layout_node_count(runtime::Runtime& runtime) { return runtime.tree.layout.map.size(); }
std::size_t glyph_count(runtime::Runtime& runtime) { return runtime.paint.glyph_count; }

}  // namespace vorn::tooling::headless::frame_seam
