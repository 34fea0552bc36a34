/*
 * Turns one script event into at most one call on the overlay, chosen by the event's kind: keys go
 * in as key events, shortcuts and physical presses as chords, and primary presses with their
 * position.
 */
#include "vorn/src/tooling/headless/keycap_feed.h"

#include "vorn/src/window/keycaps/overlay.h"
#include "vorn/src/view/shortcuts/parse.h"

namespace vorn::tooling::headless {

namespace {

edit::keys::KeyEvent keycap_event(const edit::keys::Key& key, const Modifiers& m) {
  edit::keys::KeyEvent e{key};
  e.shift = m.shift, e.cmd = m.cmd, e.alt = m.alt, e.ctrl = m.ctrl, e.logo = m.logo;
  return e;
}

}  // namespace

void feed_keycaps(keycaps::Overlay& overlay, const Ev& ev, double t, std::array<float, 2> at) {
  if (const auto* down = std::get_if<kind::KeyDown>(&ev.kind)) {
    overlay.key(keycap_event(down->key, down->modifiers), t);
  } else if (const auto* coded = std::get_if<kind::CodedKey>(&ev.kind)) {
    overlay.key(keycap_event(coded->key, coded->modifiers), t);
  } else if (const auto* chord = std::get_if<kind::Shortcut>(&ev.kind)) {
    overlay.chord(chord->chord, t);
  } else if (const auto* physical = std::get_if<kind::Physical>(&ev.kind)) {
    const auto* key = std::get_if<PhysicalKey>(&physical->key);
    // Releases stop here, so a press and its release show one chord, not two.
    if (!key || !key->pressed) return;
    const Modifiers& m = key->modifiers;
    shortcuts::parse::Shortcut pressed{key->code, 0};
    // Ctrl and Cmd share one bit here, though keycap_event keeps them apart: Cmd+Shift gives
    // kControl | kShift, just as Ctrl+Shift does.
    if (m.ctrl || m.cmd) pressed.modifiers |= shortcuts::parse::kControl;
    if (m.alt) pressed.modifiers |= shortcuts::parse::kAlt;
    if (m.shift) pressed.modifiers |= shortcuts::parse::kShift;
    if (m.logo) pressed.modifiers |= shortcuts::parse::kSuper;
    // A press that fails this test shows nothing, not even as a plain key.
    if (pressed.require_modifier()) overlay.chord(pressed, t);
  } else if (std::holds_alternative<kind::PrimaryDown>(ev.kind)) {
    overlay.press(t, at[0], at[1]);
  }
}

}  // namespace vorn::tooling::headless
