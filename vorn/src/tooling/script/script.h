#pragma once
// Scripted input for headless runs: a JSON file of timed events (pointer, keys, text, gestures,
// pastes, file drags, menu and dialog answers, focus and size changes), expanded into the
// internal timed events the runner replays at virtual time.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn/src/text/edit/keys.h"
#include "vorn/src/view/shortcuts/parse.h"

namespace vorn::tooling {

namespace args { struct Args; }

namespace target {
struct Point {
  float x = 0, y = 0;
  friend bool operator==(Point, Point) = default;
};
struct Element {
  std::string key;  // an element key or key path
  friend bool operator==(const Element&, const Element&) = default;
};
struct Offset {  // from the latest press replayed so far
  float dx = 0, dy = 0;
  friend bool operator==(Offset, Offset) = default;
};
}  // namespace target
using Target = std::variant<target::Point, target::Element, target::Offset>;

struct Modifiers {
  bool shift = false, cmd = false, alt = false, ctrl = false, logo = false;
  friend bool operator==(Modifiers, Modifiers) = default;
};

struct PhysicalKey {
  Modifiers modifiers;
  bool pressed = false;
  bool repeat = false;
  uint8_t code = 0;  // a key of the shortcut grammar
  friend bool operator==(PhysicalKey, PhysicalKey) = default;
};
struct ModifiersReleased {
  friend bool operator==(ModifiersReleased, ModifiersReleased) = default;
};

enum class GesturePhase : uint8_t { Began = 0, Moved = 1, Ended = 2 };
enum class FileStage : uint8_t { Over = 0, Drop = 1, Leave = 2 };

// A pasted payload: plain text, optional rich forms and an optional PNG image.
struct PasteImage {
  std::string bytes;
  uint32_t width = 0, height = 0;
  // Refuses anything but a PNG of 24 bytes to 32 MiB whose header names a size of at most
  // 67,108,864 pixels, neither side zero.
  static std::optional<PasteImage> from_png(std::string bytes);
  friend bool operator==(const PasteImage&, const PasteImage&) = default;
};
inline constexpr size_t kMaxImageBytes = 33'554'432;
struct PasteContent {
  std::string text;
  std::optional<std::string> html;
  std::optional<std::string> rtf;
  std::optional<PasteImage> image;
  friend bool operator==(const PasteContent&, const PasteContent&) = default;
};

namespace kind {
struct Mark { std::string name; friend bool operator==(const Mark&, const Mark&) = default; };
struct Focus { bool focused = false; friend bool operator==(Focus, Focus) = default; };
struct Reopen { friend bool operator==(Reopen, Reopen) = default; };
struct Menu { std::string id; friend bool operator==(const Menu&, const Menu&) = default; };
struct MenuPick { std::optional<std::string> id; friend bool operator==(const MenuPick&, const MenuPick&) = default; };
struct FileDialog { std::optional<std::string> path; friend bool operator==(const FileDialog&, const FileDialog&) = default; };
struct Physical {
  std::variant<PhysicalKey, ModifiersReleased> key;
  friend bool operator==(const Physical&, const Physical&) = default;
};
struct Shortcut { shortcuts::parse::Shortcut chord; friend bool operator==(Shortcut, Shortcut) = default; };
struct Move { friend bool operator==(Move, Move) = default; };
struct PrimaryDown { friend bool operator==(PrimaryDown, PrimaryDown) = default; };
struct PrimaryUp { friend bool operator==(PrimaryUp, PrimaryUp) = default; };
struct SecondaryDown { friend bool operator==(SecondaryDown, SecondaryDown) = default; };
struct SecondaryUp { friend bool operator==(SecondaryUp, SecondaryUp) = default; };
struct KeyDown {
  edit::keys::Key key;
  Modifiers modifiers;
  bool repeat = false;
  friend bool operator==(const KeyDown&, const KeyDown&) = default;
};
struct CodedKey {
  edit::keys::Key key;
  Modifiers modifiers;
  PhysicalKey physical;
  std::optional<char32_t> base;
  friend bool operator==(const CodedKey&, const CodedKey&) = default;
};
struct Paste { PasteContent content; friend bool operator==(const Paste&, const Paste&) = default; };
struct Scroll { float dx = 0, dy = 0; friend bool operator==(Scroll, Scroll) = default; };
struct Fling { float vx = 0, v = 0; friend bool operator==(Fling, Fling) = default; };
struct Files {
  FileStage stage = FileStage::Over;
  std::vector<std::string> paths;
  friend bool operator==(const Files&, const Files&) = default;
};
struct Wheel {
  float dx = 0, dy = 0;
  GesturePhase phase = GesturePhase::Moved;
  Modifiers modifiers;
  bool precise = true;
  friend bool operator==(Wheel, Wheel) = default;
};
struct Magnify { float delta = 0; GesturePhase phase = GesturePhase::Moved; friend bool operator==(Magnify, Magnify) = default; };
struct Rotate { float degrees = 0; GesturePhase phase = GesturePhase::Moved; friend bool operator==(Rotate, Rotate) = default; };
struct SmartMagnify { friend bool operator==(SmartMagnify, SmartMagnify) = default; };
struct OtherDown { uint16_t button = 0; friend bool operator==(OtherDown, OtherDown) = default; };
struct OtherUp { uint16_t button = 0; friend bool operator==(OtherUp, OtherUp) = default; };
struct KeyUp {
  edit::keys::Key key;
  Modifiers modifiers;
  friend bool operator==(const KeyUp&, const KeyUp&) = default;
};
struct Resize { float dw = 0, dh = 0; friend bool operator==(Resize, Resize) = default; };
}  // namespace kind

using Kind = std::variant<kind::Mark, kind::Focus, kind::Reopen, kind::Menu, kind::MenuPick, kind::FileDialog,
                          kind::Physical, kind::Shortcut, kind::Move, kind::PrimaryDown, kind::PrimaryUp,
                          kind::SecondaryDown, kind::SecondaryUp, kind::KeyDown, kind::CodedKey, kind::Paste,
                          kind::Scroll, kind::Fling, kind::Files, kind::Wheel, kind::Magnify, kind::Rotate,
                          kind::SmartMagnify, kind::OtherDown, kind::OtherUp, kind::KeyUp, kind::Resize>;

// One internal timed event.
struct Ev {
  Target target;
  Kind kind;
  double t = 0;  // seconds of virtual time
  friend bool operator==(const Ev&, const Ev&) = default;
};

using Json = nlohmann::json;

// A script file is at most this large, and expands to at most this many events.
inline constexpr size_t kMaxScriptBytes = 8 << 20;
inline constexpr size_t kMaxScriptEvents = 500'000;

// The script named by `--script`, read and parsed; none without the option. Only a regular file
// of at most kMaxScriptBytes is read. A read or JSON error ends the process ("{path}: {error}").
std::optional<Json> read_script(const args::Args& options);
// The event array of a script value (the value itself, or an object's "events"), parsed.
std::vector<Ev> load_script(const Json& value);
GesturePhase script_phase(const Json& object);

namespace script {
// Every event expanded and sorted by time (stable). The first error ends the process, as does
// an expansion past kMaxScriptEvents.
std::vector<Ev> parse_script(const Json& array);
PasteContent paste_content(const Json& object);
}  // namespace script

namespace key_names {
std::optional<edit::keys::Key> key_named(std::string_view name);
Modifiers script_mods(const Json& object);
}  // namespace key_names

namespace eased_input {
// The eased steps of a "scroll" (and its fling) and of a "resize", appended to `list`. Their
// "dur" is at most an hour.
void swipe(double t, std::vector<Ev>& list, const Json& object, const Target& target);
void resize(double t, std::vector<Ev>& list, const Json& object);
}  // namespace eased_input

}  // namespace vorn::tooling
