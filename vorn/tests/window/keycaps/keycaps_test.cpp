// Keycaps: the labels of keys and chords, how caps grow, count and expire, and the overlay's
// scene of caps and ripples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "vorn/src/text/edit/keys.h"
#include "vorn/src/window/keycaps/keycaps.h"
#include "vorn/src/window/keycaps/overlay.h"
#include "vorn/src/view/shortcuts/parse.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::keycaps {
namespace {

using edit::keys::KeyEvent;
namespace key = edit::keys::key;

// The flags are positional in the order shift, cmd, alt, ctrl, so a key with ctrl alone needs
// three false values before the true one.
KeyEvent with(edit::keys::Key k, bool shift = false, bool cmd = false, bool alt = false, bool ctrl = false) {
  KeyEvent e{std::move(k)};
  e.shift = shift;
  e.cmd = cmd;
  e.alt = alt;
  e.ctrl = ctrl;
  return e;
}

KeyEvent typed(std::string_view text) { return KeyEvent::text(text); }

// Runs a frame at `now` before reading, because the labels come from the model as that frame
// leaves it. The call therefore moves the overlay on. The tests expect the labels oldest first.
std::vector<std::string> shown(Overlay& o, double now) {
  o.frame(false, now, 1.0 / 60);
  std::vector<std::string> out;
  for (const auto& [id, label] : o.runtime->model.caps) out.push_back(label);
  return out;
}

TEST(Keycaps, KeyLabels) {
  struct Case {
    KeyEvent event;
    // No value means the event gets no label at all. In these cases the bool is true for plainly
    // typed text and false for chords and named keys.
    std::optional<std::pair<std::string, bool>> label;
  };
  std::vector<Case> cases;
  cases.push_back({typed("a"), std::pair{std::string("a"), true}});
  // Shift is not named here, since the typed text already carries its effect; it is spelled out
  // only once another modifier makes the key a chord, as in the z case below.
  cases.push_back({with(key::Text{SecretBuffer("A")}, true), std::pair{std::string("A"), true}});
  cases.push_back({with(key::Text{SecretBuffer("a")}, false, false, false, true), std::pair{std::string("Ctrl+A"), false}});
  // The cmd flag is labelled Ctrl, and the lower-case z is raised as it is in every chord of a
  // letter here.
  cases.push_back({with(key::Text{SecretBuffer("z")}, true, true), std::pair{std::string("Ctrl+Shift+Z"), false}});
  cases.push_back({with(key::Text{SecretBuffer(" ")}, false, false, true), std::pair{std::string("Alt+Space"), false}});
  cases.push_back({KeyEvent::command(U'k'), std::pair{std::string("Ctrl+K"), false}});
  cases.push_back({with(key::Escape{}), std::pair{std::string("Esc"), false}});
  // With cmd and ctrl both set the label still holds a single Ctrl.
  cases.push_back({with(key::PageUp{}, true, true, true, true), std::pair{std::string("Ctrl+Alt+Shift+Page Up"), false}});
  cases.push_back({with(key::Function{5}), std::pair{std::string("F5"), false}});
  cases.push_back({with(key::ContextMenu{}), std::pair{std::string("Menu"), false}});
  cases.push_back({with(key::ModifierKey{edit::keys::Modifier::Fn, true}), std::pair{std::string("fn"), false}});
  // The event for pressing Shift also has its shift flag set, and the label must not become
  // "Shift+Shift". The release in the next case yields no label.
  cases.push_back({with(key::ModifierKey{edit::keys::Modifier::ShiftLeft, true}, true),
                   std::pair{std::string("Shift"), false}});
  cases.push_back({with(key::ModifierKey{edit::keys::Modifier::ShiftLeft, false}), std::nullopt});
  for (const Case& c : cases) EXPECT_EQ(key_label(c.event), c.label) << edit::keys::describe(c.event.key);

  // The first character is raised and the rest lowered by whole characters, not bytes: é takes two
  // bytes in UTF-8.
  EXPECT_EQ(title("éCOLE"), "École");
  EXPECT_EQ(title("ß"), "ß");  // its upper case does not lower back to it
  EXPECT_EQ(title(""), "");

  // A chord parsed from text follows the same rules: cmd reads as Ctrl, while super keeps a name
  // of its own.
  const std::vector<std::pair<const char*, const char*>> chords{{"ctrl+alt+shift+super+pageup", "Ctrl+Alt+Shift+Super+Page Up"},
                                                               {"super+comma", "Super+,"},
                                                               {"cmd+enter", "Ctrl+Enter"},
                                                               {"alt+shift+k", "Alt+Shift+K"},
                                                               {"ctrl+f5", "Ctrl+F5"}};
  for (const auto& [text, label] : chords) {
    const auto chord = shortcuts::parse::Shortcut::from_str(text);
    ASSERT_TRUE(chord.has_value()) << text;
    EXPECT_EQ(chord_label(*chord), label) << text;
  }
}

TEST(Keycaps, CapsGrowCountAndExpire) {
  Overlay o(KeycapCorner::TopRight, KeycapTheme::Light, false, 640, 400, 1);
  double t = 0;
  // Each argument advances the shared clock, so the five letters end at 0.175 s and run together
  // in one cap.
  for (const char* c : {"h", "e", "l", "l", "o"}) o.key(typed(c), t += 0.035);
  EXPECT_EQ(shown(o, t), std::vector<std::string>{"hello"});

  o.key(typed(" "), t += 1.1);  // a pause over a second starts a new cap
  o.key(typed(" "), t += 0.1);
  o.key(typed(" "), t += 0.1);
  EXPECT_EQ(shown(o, t), (std::vector<std::string>{"hello", "␣␣␣"}));

  // Repeats of a chord within a second are counted on one cap. The spaces were last pressed 0.6 s
  // before this loop ends, so their cap is still up.
  for (int i = 0; i < 3; ++i) o.key(KeyEvent::command(U'k'), t += 0.2);
  EXPECT_EQ(shown(o, t), (std::vector<std::string>{"␣␣␣", "Ctrl+K ×3"}));  // "hello" is 1.5 s old
  // The gap of 1.2 s is too long to raise the count, so a second Ctrl+K cap appears beside the
  // first, which is not yet 1.5 s old.
  o.key(KeyEvent::command(U'k'), t += 1.2);
  EXPECT_EQ(shown(o, t), (std::vector<std::string>{"Ctrl+K ×3", "Ctrl+K"}));
  o.key(with(key::Escape{}), t += 0.1);
  // At this press the counted Ctrl+K cap is 1.4 s old and has not expired; it goes because a
  // fourth cap pushes it out.
  o.key(with(key::Tab{}), t += 0.1);
  EXPECT_EQ(shown(o, t), (std::vector<std::string>{"Ctrl+K", "Esc", "Tab"}));  // the three newest
  // Age runs from a cap's last press: Tab is 1.49 s old here and stays, Esc is 1.59 s old and is
  // gone. At exactly 1.5 s a cap has expired.
  EXPECT_EQ(shown(o, t + 1.49), (std::vector<std::string>{"Tab"}));
  EXPECT_EQ(shown(o, t + 1.5), std::vector<std::string>{});

  const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
  t += 5;
  for (const char c : thirty) o.key(typed(std::string(1, c)), t += 0.05);
  // A long cap keeps its end: of 30 characters the first 7 are dropped, leaving an ellipsis and
  // the last 23, which makes 24 in all.
  EXPECT_EQ(shown(o, t), std::vector<std::string>{"…" + thirty.substr(7)});
}

TEST(Keycaps, PressesRippleOnlyWithThePointer) {
  // Having no corner turns the key caps off, so the key below leaves no cap, while the press still
  // makes a ripple.
  Overlay pointer_only(std::nullopt, KeycapTheme::Auto, true, 640, 400, 2);
  pointer_only.key(typed("x"), 0);
  pointer_only.press(0, 100, 50);
  pointer_only.frame(true, 0.05, 1.0 / 60);
  const Scene& s = pointer_only.runtime->model;
  EXPECT_TRUE(s.caps.empty());
  EXPECT_EQ(s.ripples, (std::vector<std::tuple<uint64_t, float, float>>{{0, 100, 50}}));
  EXPECT_TRUE(s.dark);
  EXPECT_EQ(s.corner, KeycapCorner::BottomLeft);
  // The auto theme follows the first argument of each frame, so the scene turns light again. The
  // ripple seen at 0.05 is over by 0.12.
  pointer_only.frame(false, 0.12, 1.0 / 60);
  EXPECT_TRUE(pointer_only.runtime->model.ripples.empty());
  EXPECT_FALSE(pointer_only.runtime->model.dark);

  Overlay keys_only(KeycapCorner::Bottom, KeycapTheme::Dark, false, 640, 400, 1);
  keys_only.press(0, 10, 10);
  keys_only.frame(false, 0, 1.0 / 60);
  EXPECT_TRUE(keys_only.runtime->model.ripples.empty());
  // A fixed theme ignores that argument: the frame was given false.
  EXPECT_TRUE(keys_only.runtime->model.dark);
}

// Every glyph a cap can show is drawn: the cap face or, for the symbols it lacks, an installed
// face has it, so no cap shows the missing-glyph box; letters come from the cap face itself.
TEST(Keycaps, EveryKeyGlyphIsDrawn) {
  Overlay o(KeycapCorner::TopRight, KeycapTheme::Light, false, 640, 400, 2);
  double t = 0;
  for (const char* name : {"up", "down", "left", "right", "home", "end", "pageup", "pagedown", "tab", "enter",
                           "escape", "delete", "backspace", "space", "insert", "k"}) {
    const auto chord = shortcuts::parse::Shortcut::from_str(std::string("ctrl+alt+shift+super+") + name);
    ASSERT_TRUE(chord.has_value()) << name;
    o.chord(*chord, t);
    // A frame follows each chord so that its label is laid out while its cap is up; only the three
    // newest caps are shown at once.
    o.frame(false, t, 1.0 / 60);
    t += 1.0 / 60;
  }
  size_t labels = 0, lettered = 0;
  for (const auto& [key, entry] : o.runtime->text->layouts()) {
    const sys::paragraph::Layout& layout = *entry.value;
    if (layout.text().find("Ctrl+") == std::string::npos) continue;  // not a cap label
    ++labels;
    for (const sys::paragraph::ShapedRun& run : layout.runs()) {
      const std::string piece(layout.text().substr(run.start, run.end - run.start));
      // Stops the test here, since the checks below read the face's family.
      ASSERT_NE(run.face, nullptr) << piece;
      for (uint32_t c = run.cluster_start; c < run.cluster_end; ++c) {
        const sys::paragraph::Cluster& cluster = layout.clusters()[c];
        // Glyph 0 is the font's missing-glyph box.
        for (uint32_t g = cluster.glyph_start; g < cluster.glyph_start + cluster.glyph_count; ++g)
          EXPECT_NE(layout.glyphs()[g].id, 0u) << piece << " in " << run.face->family;
      }
      // The cast matters: symbols are stored as UTF-8 bytes above 127, which may be negative as
      // char, and isalpha is undefined for those.
      if (std::any_of(piece.begin(), piece.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); })) {
        EXPECT_EQ(run.face->family, "Inter") << piece;
        ++lettered;
      }
    }
  }
  // One layout for each of the 16 key names. Without this count the loop would pass even if it had
  // found no labels.
  EXPECT_EQ(labels, 16u);
  EXPECT_GE(lettered, 2u) << "Ins, K";
}

}  // namespace
}  // namespace vorn::keycaps
