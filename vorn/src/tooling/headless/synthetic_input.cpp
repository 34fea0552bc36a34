/*
 * Turns one scripted event into calls on the runtime. deliver offers the event to canvas_input
 * first, and when that returns false it tests the remaining kinds one after another. Some kinds
 * call a runtime method directly, while others are pushed onto frame_input.actions. Key data
 * passes through key_event or physical, which map the script's modifiers into two different
 * records. The position is a separate argument, handed to the calls that need a place. A refused
 * file-dialog answer is the one outcome returned as an error text.
 */
#include "vorn/src/tooling/headless/synthetic_input.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <set>

#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::tooling {

namespace {

// Says once per kind that its runtime entry has not landed, and logs the event.
void not_delivered(runtime::Runtime& runtime, const char* kind, std::array<float, 2> at) {
  // Shared by the whole process, so a second runtime does not repeat the message for a kind
  // already named. The event itself is logged on each call, before the lock is taken.
  static std::mutex said_mutex;
  static std::set<std::string> said;
  runtime.log_event(std::string("script ") + kind + " not delivered");
  (void)at;
  std::lock_guard lock(said_mutex);
  // insert reports true just for a kind not yet in the set, and printing under the lock keeps two
  // threads from both seeing a kind as new.
  if (said.insert(kind).second) std::fprintf(stderr, "vorn: script: %s not delivered yet\n", kind);
}

clipboard::content::ClipboardContent content_of(const PasteContent& paste) {
  clipboard::content::ClipboardContent content = clipboard::content::ClipboardContent::of(paste.text);
  // Each with_ call consumes the content and hands back the extended one, so the result has to be
  // assigned again. An absent format leaves the content as it was.
  if (paste.html) content = std::move(content).with_html(*paste.html);
  if (paste.rtf) content = std::move(content).with_rtf(*paste.rtf);
  if (paste.image)
    content.image = clipboard::content::ClipboardImage{std::make_shared<const std::string>(paste.image->bytes),
                                                       paste.image->width, paste.image->height};
  // Applied last, to the content with all its formats in place.
  return std::move(content).untrusted();
}

}  // namespace

// Cmd and ctrl stay separate flags here, whereas physical folds cmd into control.
edit::keys::KeyEvent key_event(const edit::keys::Key& key, const Modifiers& m) {
  edit::keys::KeyEvent event{key};
  event.shift = m.shift;
  event.cmd = m.cmd;
  event.alt = m.alt;
  event.ctrl = m.ctrl;
  event.logo = m.logo;
  return event;
}

input::physical_input::PhysicalInput physical(const std::variant<PhysicalKey, ModifiersReleased>& key) {
  // Releasing the modifiers has no key code, so it becomes a value-initialised ModifierChange and
  // the rest of the function is skipped.
  if (std::holds_alternative<ModifiersReleased>(key)) return input::physical_input::ModifierChange{};
  const PhysicalKey& k = std::get<PhysicalKey>(key);
  input::physical_input::Modifiers m;
  m.shift = k.modifiers.shift;
  m.super = k.modifiers.logo;
  m.alt = k.modifiers.alt;
  // Scripted cmd sets both control and primary; scripted ctrl sets control and leaves primary
  // false. A reader of primary can therefore still tell the two apart.
  m.control = k.modifiers.ctrl || k.modifiers.cmd;  // the primary is the Control key
  m.primary = k.modifiers.cmd;
  return input::physical_input::KeyChange{m, k.pressed, k.repeat, k.code};
}

void file_input(runtime::Runtime& runtime, const kind::Files& files, std::array<float, 2> at) {
  switch (files.stage) {
    case FileStage::Over: runtime.drag_files(files.paths, at); break;
    case FileStage::Drop: runtime.drop_files(files.paths, at); break;
    // A leave carries nothing further: the paths and the position are ignored.
    case FileStage::Leave: runtime.drag_files_leave(); break;
  }
}

bool canvas_input(runtime::Runtime& runtime, const Kind& kind, std::array<float, 2> at) {
  if (const auto* coded = std::get_if<kind::CodedKey>(&kind)) {
    const input::physical_input::PhysicalInput key = physical(coded->physical);
    // The modifiers are reported before the key that depends on them, in the same order deliver
    // uses for a plain physical key.
    runtime.observe_mods(key);
    runtime.physical_then(key, key_event(coded->key, coded->modifiers), 0, std::nullopt);
    return true;
  }
  if (const auto* up = std::get_if<kind::KeyUp>(&kind)) {
    runtime.key_up(key_event(up->key, up->modifiers));
    return true;
  }
  if (const auto* w = std::get_if<kind::Wheel>(&kind)) {
    runtime::gesture::WheelInput input;
    input.delta = {w->dx, w->dy};
    input.position = at;
    input.phase = uint8_t(w->phase);
    // Filled by position, with the mapping physical uses: shift, logo, alt, ctrl or cmd, then cmd
    // alone.
    input.modifiers = {w->modifiers.shift, w->modifiers.logo, w->modifiers.alt, w->modifiers.ctrl || w->modifiers.cmd,
                       w->modifiers.cmd};
    input.precise = w->precise ? 1 : 0;
    runtime.wheel_event(input);
    return true;
  }
  // The comma operator makes the call first and then yields true, so the event counts as consumed;
  // the lines below do the same.
  if (const auto* m = std::get_if<kind::Magnify>(&kind)) return runtime.magnify_event(m->delta, at, uint8_t(m->phase)), true;
  if (const auto* r = std::get_if<kind::Rotate>(&kind)) return runtime.rotate_event(r->degrees, at, uint8_t(r->phase)), true;
  if (std::holds_alternative<kind::SmartMagnify>(kind)) return runtime.smart_magnify(at[0], at[1]), true;
  if (const auto* down = std::get_if<kind::OtherDown>(&kind)) return runtime.button_down({down->button, 0}, at[0], at[1]), true;
  if (const auto* up = std::get_if<kind::OtherUp>(&kind)) return runtime.button_up({up->button, 0}, at[0], at[1]), true;
  return false;
}

void wheel(runtime::Runtime& runtime, std::array<float, 2> at, float dx, float dy) {
  // A step with any horizontal part skips the search and goes straight to wheel_event, since
  // runtime.wheel takes dy alone.
  if (dx == 0) {
    // An element that takes wheel steps gets a phased step; without one the viewport scrolls.
    bool handled = false;
    for (size_t i = 0; i < runtime.tree.nodes.size() && !handled; ++i) {
      const auto& n = runtime.tree.nodes[i];
      // A node counts when it has a wheel handler, is not inert and is not behind a modal. The
      // search asks about the whole tree, not about what lies under `at`, and stops at the first
      // match.
      handled = n.handlers.present() && n.handlers->canvas_input && n.handlers->canvas_input->wheel && !n.inert &&
                !runtime.behind_modal(i);
    }
    if (!handled) return runtime.wheel(at[0], at[1], dy);
    // With such a handler present a step of (0, 0) is dropped; without one it has already gone to
    // runtime.wheel.
    if (dy == 0) return;
  }
  // Phase, modifiers and precision keep their defaults, unlike in the Wheel branch of
  // canvas_input, which sets them.
  runtime::gesture::WheelInput input;
  input.delta = {dx, dy};
  input.position = at;
  runtime.wheel_event(input);
}

std::optional<std::string> deliver(runtime::Runtime& runtime, const Ev& ev, std::array<float, 2> at) {
  const Kind& k = ev.kind;
  if (canvas_input(runtime, k, at)) return std::nullopt;
  if (const auto* answer = std::get_if<kind::FileDialog>(&k)) {
    if (auto done = runtime.resolve_file_dialog(answer->path); !done) return done.error();
  } else if (const auto* p = std::get_if<kind::Physical>(&k)) {
    const input::physical_input::PhysicalInput key = physical(p->key);
    runtime.observe_mods(key);
    const auto* change = std::get_if<input::physical_input::KeyChange>(&key);
    // A change of modifiers alone leaves `change` null, so it can never count as Escape, and
    // neither can the release of the key.
    const bool escape = change && change->pressed && change->code == input::physical_input::code::kEscape;
    // cancel_drag is called just for an Escape press. If it reports a cancelled drag, the key is
    // used up and not queued; otherwise Escape is queued like any other key.
    if (!(escape && runtime.cancel_drag())) runtime.frame_input.actions.push(runtime::action::Physical{std::nullopt, key});
  } else if (const auto* down = std::get_if<kind::KeyDown>(&k)) {
    edit::keys::KeyEvent event = key_event(down->key, down->modifiers);
    // A held key's repeat is pushed with its repeat flag set; a first press goes through queue_key
    // instead.
    if (down->repeat) runtime.frame_input.actions.push(runtime::action::Key{std::move(event), true, false});
    else runtime.queue_key(std::move(event), false);
  } else if (const auto* paste = std::get_if<kind::Paste>(&k)) {
    runtime.frame_input.actions.push(runtime::action::Paste{content_of(paste->content), clipboard::purpose::Unchecked{}});
  } else if (const auto* scroll = std::get_if<kind::Scroll>(&k)) {
    wheel(runtime, at, scroll->dx, scroll->dy);
  } else if (const auto* files = std::get_if<kind::Files>(&k)) {
    file_input(runtime, *files, at);
  } else if (std::holds_alternative<kind::Shortcut>(k)) {
    not_delivered(runtime, "shortcut", at);
  } else if (const auto* fling = std::get_if<kind::Fling>(&k)) {
    // A purely vertical fling uses the one-axis call; otherwise both speeds are passed, x first.
    if (fling->vx == 0) runtime.fling(at[0], at[1], fling->v);
    else runtime.fling_xy(at[0], at[1], {fling->vx, fling->v});
  } else if (std::holds_alternative<kind::Move>(k)) {
    runtime.move_pointer(at[0], at[1], true);
  } else if (std::holds_alternative<kind::PrimaryDown>(k)) {
    runtime.pointer_down(at[0], at[1]);
  } else if (std::holds_alternative<kind::PrimaryUp>(k)) {
    runtime.pointer_up(at[0], at[1]);
  } else if (std::holds_alternative<kind::SecondaryDown>(k)) {
    runtime.secondary_down(at[0], at[1]);
  } else if (std::holds_alternative<kind::SecondaryUp>(k)) {
    runtime.secondary_up(at[0], at[1]);
  }
  return std::nullopt;
}

}  // namespace vorn::tooling
