// A window's keys into its runtime. A key whose physical key the shell names goes through the
// physical dispatch, where the focused element's raw-key handler sees it first and the framework
// key, with what a menu item left for it, follows; a key the numbering lacks goes as the
// framework key alone. The Fn key arrives apart, through the window's key-flag monitor.
#include <algorithm>
#include <utility>

#include "vorn/src/services/input_facts/physical_input.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/host/window_host/host_core.h"
#include "vorn/src/engine/windowing/key_mapping.h"

namespace vorn::window::host {

namespace physical = input::physical_input;

namespace {

keys::KeyInput key_input_of(const shell::WindowEvent& e) {
  return {keys::logical_key(e.key), keys::logical_key(e.key_without_modifiers)};
}

}  // namespace

bool HostCore::key_input(const shell::WindowEvent& e) {
  // Keys another client sent the window were not typed here.
  if (e.synthetic) return false;
  if (!e.pressed) return key_released(e);
  // The desktop's paste chord reads the board at once rather than travelling as a key.
  if ((e.modifiers & shell::kModControl) && e.key_without_modifiers == "v" && rt_->accepts_paste()) {
    clipboard_.read(*rt_);
    return true;
  }
  // The menu bar's key equivalents act before the window's own keys, in every window.
  if (menu_keys_ && menu_keys_->offer(e)) return true;
  std::optional<edit::keys::KeyEvent> key = keys::map_key_event(key_input_of(e), e.modifiers);
  if (!key) {
    // A key no key handler reads (a modifier, Caps Lock) still reaches the raw-key handlers.
    const uint8_t code = keys::physical_code(e.code);
    if (code == physical::code::kNone) return false;
    return rt_->physical_then(physical::KeyChange{keys::map_mods(e.modifiers), true, e.repeat, code}, std::nullopt, 0,
                              std::nullopt);
  }
  std::optional<runtime::physical_dispatch::Unhandled> fallback = fallback_for(key);
  return route_key(std::move(*key), std::move(fallback), &e);
}

edit::ime::Ime ime_event(const shell::WindowEvent& e) {
  using Step = shell::WindowEvent::ImeStep;
  switch (e.ime) {
    case Step::Preedit: {
      // The method's caret as an empty range, kept inside the composition.
      std::optional<std::pair<uint64_t, uint64_t>> cursor;
      if (e.ime_cursor) {
        const uint64_t at = std::min<uint64_t>(*e.ime_cursor, e.text.size());
        cursor = std::pair<uint64_t, uint64_t>{at, at};
      }
      return edit::ime::Preedit{SecretBuffer(e.text), cursor};
    }
    case Step::Commit: return edit::ime::Commit{SecretBuffer(e.text)};
    case Step::Enabled: return edit::ime::Enabled{};
    case Step::Disabled: return edit::ime::Disabled{};
  }
  return edit::ime::Disabled{};
}

bool HostCore::ime_input(const shell::WindowEvent& e) {
  const size_t queued = rt_->frame_input.actions.entries.size();
  rt_->frame_input.actions.push(runtime::action::Ime{ime_event(e)});
  return rt_->frame_input.actions.entries.size() != queued;
}

bool HostCore::key_released(const shell::WindowEvent& e) {
  const uint8_t code = keys::physical_code(e.code);
  std::optional<edit::keys::KeyEvent> key = keys::map_key_event(key_input_of(e), e.modifiers);
  if (code == physical::code::kNone) {
    if (!key) return false;
    const size_t queued = rt_->frame_input.actions.entries.size();
    rt_->key_up(std::move(*key));
    return rt_->frame_input.actions.entries.size() != queued;
  }
  // A runtime with no release handler and nothing pending takes the release as an observation
  // of the physical key alone; the count of held keys is kept all the same.
  const bool idle = !rt_->keys.has_key_up_handlers && rt_->frame_input.actions.empty() && !rt_->app.dirty;
  if (idle && key) {
    rt_->key_up(std::move(*key));
    key.reset();
  }
  return rt_->physical_then(physical::KeyChange{keys::map_mods(e.modifiers), false, false, code}, std::move(key), 0,
                            std::nullopt);
}

bool HostCore::route_key(edit::keys::KeyEvent key, std::optional<runtime::physical_dispatch::Unhandled> fallback,
                         const shell::WindowEvent* typed) {
  const uint8_t code = typed ? keys::physical_code(typed->code) : physical::code::kNone;
  if (code == physical::code::kNone && !fallback) {
    rt_->queue_key(std::move(key), false);
    return true;
  }
  physical::Modifiers mods;
  if (typed) {
    mods = keys::map_mods(typed->modifiers);
  } else {
    mods.shift = key.shift;
    mods.super = key.logo;
    mods.alt = key.alt;
    mods.control = key.ctrl || key.cmd;  // the primary is the Control key
    mods.primary = key.cmd;
  }
  const physical::KeyChange change{mods, true, typed && typed->repeat, code};
  return rt_->physical_then(change, std::move(key), 0, std::move(fallback));
}

void HostCore::fn_key() {
  if (!win_ || !fn_key_ || !rt_) return;
  bool redraw = false;
  for (const bool down : fn_key_->take()) {
    const physical::KeyChange change{keys::map_mods(modifiers_), down, false, physical::code::kFn};
    redraw = rt_->physical_then(change, std::nullopt, 0, std::nullopt) || redraw;
  }
  if (redraw) dirty_ = true;
}

}  // namespace vorn::window::host
