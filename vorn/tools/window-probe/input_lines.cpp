/*
 * Turns the input text into timed, checked inputs and plays each one on either shell.
 * read_inputs() parses line by line, checks the ranges and sorts by time, so the two players use
 * the values without checking them again. A key becomes a physical code with two key values:
 * play_virtual() builds its events from all three and tracks the modifier state itself, while
 * play_x11() sends only the codes. Both press modifiers in order and release them in reverse.
 */
#include "vorn/tools/window-probe/input_lines.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "base/src/json_strict.h"

using vorn::json::Json;

namespace window_probe {
namespace shell = sys::window_shell;
using Kind = shell::WindowEvent::Kind;

namespace {

const std::pair<const char*, KeyPart> kModifiers[] = {
    {"shift", {"ShiftLeft", "Shift", "Shift"}},
    {"ctrl", {"ControlLeft", "Control", "Control"}},
    {"alt", {"AltLeft", "Alt", "Alt"}},
    {"super", {"MetaLeft", "Meta", "Meta"}},
};

// Names match exactly, in lower case. Space is the one entry whose value is a single character, so
// on the memory shell it is the one that also types text.
const std::pair<const char*, KeyPart> kNamed[] = {
    {"enter", {"Enter", "Enter", "Enter"}},       {"backspace", {"Backspace", "Backspace", "Backspace"}},
    {"tab", {"Tab", "Tab", "Tab"}},               {"escape", {"Escape", "Escape", "Escape"}},
    {"space", {"Space", " ", " "}},               {"delete", {"Delete", "Delete", "Delete"}},
    {"left", {"ArrowLeft", "ArrowLeft", "ArrowLeft"}}, {"right", {"ArrowRight", "ArrowRight", "ArrowRight"}},
    {"up", {"ArrowUp", "ArrowUp", "ArrowUp"}},    {"down", {"ArrowDown", "ArrowDown", "ArrowDown"}},
    {"home", {"Home", "Home", "Home"}},           {"end", {"End", "End", "End"}},
};

// The last return serves MetaLeft and anything else, so a modifier added to kModifiers needs a
// test of its own here.
uint32_t modifier_bit(const std::string& code) {
  if (code == "ShiftLeft") return shell::kModShift;
  if (code == "ControlLeft") return shell::kModControl;
  if (code == "AltLeft") return shell::kModAlt;
  return shell::kModSuper;
}

template <size_t N>
std::expected<std::array<int32_t, N>, std::string> ints(const Json& v, const char* name) {
  if (!v.is_array() || v.size() != N) return std::unexpected(std::string(name) + " takes " + std::to_string(N) + " numbers");
  std::array<int32_t, N> out{};
  for (size_t i = 0; i < N; ++i) {
    // NaN would pass the range test, as its comparison is false, hence the finite test before it.
    // The range also keeps the rounded result within int32_t.
    if (!v[i].is_number() || !std::isfinite(v[i].get<double>()) || std::fabs(v[i].get<double>()) > 65535) {
      return std::unexpected(std::string(name) + " takes numbers within ±65535");
    }
    out[i] = static_cast<int32_t>(std::lround(v[i].get<double>()));
  }
  return out;
}

}  // namespace

// Splits at each plus sign: the last part is the key and those before it must be modifiers.
// "shift+a" gives ShiftLeft held around KeyA; "shift" alone is refused, since a modifier's name is
// not accepted as the key.
std::expected<Input::Key, std::string> parse_chord(const std::string& chord) {
  Input::Key key;
  std::vector<std::string> parts;
  std::stringstream in(chord);
  for (std::string part; std::getline(in, part, '+');) parts.push_back(part);
  if (chord.ends_with("+")) parts.push_back("+");
  if (parts.empty() || parts.back().empty()) return std::unexpected("no key in \"" + chord + "\"");
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    auto m = std::find_if(std::begin(kModifiers), std::end(kModifiers), [&](const auto& p) { return parts[i] == p.first; });
    if (m == std::end(kModifiers)) return std::unexpected("unknown modifier \"" + parts[i] + "\"");
    key.modifiers.push_back(m->second);
  }
  const std::string& last = parts.back();
  if (auto n = std::find_if(std::begin(kNamed), std::end(kNamed), [&](const auto& p) { return last == p.first; });
      n != std::end(kNamed)) {
    key.key = n->second;
  } else if (last.size() == 1 && std::isalpha(static_cast<unsigned char>(last[0]))) {
    // "A" and "a" give the same key, so a capital does not imply Shift; that takes "shift+a". The
    // unsigned char casts matter because the ctype functions are undefined for most negative
    // values.
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(last[0])));
    key.key = {std::string("Key") + char(std::toupper(c)), std::string(1, c), std::string(1, char(std::toupper(c)))};
  } else if (last.size() == 1 && std::isdigit(static_cast<unsigned char>(last[0]))) {
    // Indexed by the digit, in the order 0 to 9 of a US keyboard: "2" gets '@' as its shifted
    // value.
    static constexpr char kShifted[] = ")!@#$%^&*(";
    key.key = {std::string("Digit") + last, last, std::string(1, kShifted[last[0] - '0'])};
  } else {
    return std::unexpected("unknown key \"" + last + "\"");
  }
  return key;
}

std::expected<std::vector<Input>, std::string> read_inputs(const std::string& text) {
  std::vector<Input> inputs;
  std::stringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    // Counted before blank lines are skipped, so the number in a message matches the file.
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const auto fail = [&](const std::string& why) { return std::unexpected("line " + std::to_string(number) + ": " + why); };
    auto parsed = vorn::json::parse_strict(line);
    if (!parsed) return fail(vorn::json::what_went_wrong(parsed.error()));
    Json j = std::move(*parsed);
    if (!j.is_object()) return fail("not a JSON object");
    if (!j.contains("t") || !j["t"].is_number() || !std::isfinite(j["t"].get<double>()) || j["t"].get<double>() < 0 ||
        j["t"].get<double>() > 600) {
      return fail("\"t\" is seconds from 0 to 600");
    }
    Input input;
    input.t = j["t"].get<double>();
    // Two members means "t" and a single kind of input, so the chain below can test the kinds in
    // any order.
    if (j.size() != 2) return fail("one input a line besides \"t\"");
    if (j.contains("key")) {
      if (!j["key"].is_string()) return fail("\"key\" is a text");
      auto key = parse_chord(j["key"].get<std::string>());
      if (!key) return fail(key.error());
      input.what = *key;
    } else if (j.contains("click") || j.contains("move")) {
      const bool click = j.contains("click");
      auto at = ints<2>(j[click ? "click" : "move"], click ? "\"click\"" : "\"move\"");
      if (!at) return fail(at.error());
      if (click) input.what = Input::Click{*at};
      else input.what = Input::Move{*at};
    } else if (j.contains("wheel")) {
      auto notches = ints<2>(j["wheel"], "\"wheel\"");
      if (!notches) return fail(notches.error());
      // Each notch is played separately, so this cap bounds one line to 200 notches over both
      // axes.
      if (std::abs((*notches)[0]) > 100 || std::abs((*notches)[1]) > 100) return fail("\"wheel\" takes at most 100 notches");
      input.what = Input::Wheel{*notches};
    } else if (j.contains("resize")) {
      auto size = ints<2>(j["resize"], "\"resize\"");
      // Tested after rounding, so 0.4 is refused as 0 and 0.5 is taken as 1. The lower bound also
      // makes the casts to uint32_t exact.
      if (!size || (*size)[0] < 1 || (*size)[1] < 1) return fail("\"resize\" takes two sizes from 1 to 65535");
      input.what = Input::Resize{{uint32_t((*size)[0]), uint32_t((*size)[1])}};
    } else if (j.contains("focus")) {
      if (!j["focus"].is_boolean()) return fail("\"focus\" is true or false");
      input.what = Input::Focus{j["focus"].get<bool>()};
    } else if (j.contains("close")) {
      if (j["close"] != true) return fail("\"close\" is true");
      input.what = Input::Close{};
    } else {
      return fail("unknown input " + j.items().begin().key());
    }
    inputs.push_back(std::move(input));
  }
  // Stable, so a move and a key both at 1 s keep the file's order. The driver relies on the
  // sorting: it stops at the first input not yet due and takes the last as the latest.
  std::stable_sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.t < b.t; });
  return inputs;
}

void play_virtual(shell::VirtualShell& vs, shell::WindowId id, const Input& input) {
  std::visit(
      [&](const auto& what) {
        using T = std::decay_t<decltype(what)>;
        if constexpr (std::is_same_v<T, Input::Key>) {
          uint32_t mods = 0;
          const auto key_event = [&](const KeyPart& part, bool down, const std::string& key) {
            shell::WindowEvent e{.kind = Kind::KeyboardInput, .pressed = down};
            e.code = part.code;
            e.key = key;
            e.key_without_modifiers = part.plain;
            const bool plain_typing = !(mods & (shell::kModControl | shell::kModAlt | shell::kModSuper));
            // Text goes with a press only, for a single byte or a value that starts with a
            // non-ASCII UTF-8 byte, so Enter carries none. "shift+a" types "A" and "ctrl+a" types
            // nothing.
            if (down && plain_typing && (key.size() == 1 || static_cast<unsigned char>(key[0]) >= 0x80)) e.text = key;
            e.modifiers = mods;
            vs.inject(id, std::move(e));
          };
          const auto modifier = [&](const KeyPart& part, bool down) {
            // The mask changes before both events, so a modifier's press already carries its own
            // bit and its release no longer does.
            if (down) mods |= modifier_bit(part.code);
            else mods &= ~modifier_bit(part.code);
            shell::WindowEvent m{.kind = Kind::ModifiersChanged};
            m.modifiers = mods;
            vs.inject(id, std::move(m));
            key_event(part, down, part.plain);
          };
          // For "shift+a" the shell gets: modifiers Shift, ShiftLeft down, KeyA down with "A",
          // KeyA up, modifiers none, ShiftLeft up.
          for (const KeyPart& m : what.modifiers) modifier(m, true);
          const std::string& typed = (mods & shell::kModShift) ? what.key.shifted : what.key.plain;
          key_event(what.key, true, typed);
          key_event(what.key, false, typed);
          for (auto m = what.modifiers.rbegin(); m != what.modifiers.rend(); ++m) modifier(*m, false);
        } else if constexpr (std::is_same_v<T, Input::Click>) {
          const double x = what.at[0], y = what.at[1];
          vs.inject(id, {.kind = Kind::PointerMoved, .x = x, .y = y});
          vs.inject(id, {.kind = Kind::PointerButton, .x = x, .y = y, .button = 1, .pressed = true});
          vs.inject(id, {.kind = Kind::PointerButton, .x = x, .y = y, .button = 1, .pressed = false});
        } else if constexpr (std::is_same_v<T, Input::Move>) {
          vs.inject(id, {.kind = Kind::PointerMoved, .x = double(what.at[0]), .y = double(what.at[1])});
        } else if constexpr (std::is_same_v<T, Input::Wheel>) {
          // One event a notch, as the server's wheel buttons come.
          const auto at = vs.pointer(id).value_or(std::array<double, 2>{0, 0});
          for (int axis = 0; axis < 2; ++axis) {
            const int n = what.notches[axis];
            for (int i = 0; i < std::abs(n); ++i) {
              shell::WindowEvent e{.kind = Kind::Wheel, .x = at[0], .y = at[1]};
              (axis == 0 ? e.dx : e.dy) = n > 0 ? 1 : -1;
              vs.inject(id, std::move(e));
            }
          }
        } else if constexpr (std::is_same_v<T, Input::Resize>) {
          vs.request_inner_size(id, what.size[0], what.size[1]);
        } else if constexpr (std::is_same_v<T, Input::Focus>) {
          vs.inject(id, {.kind = Kind::Focused, .focused = what.focused});
        } else {
          // Close is what remains here, so a new kind of input needs its own branch above or it
          // would be played as a close request.
          vs.inject(id, {.kind = Kind::CloseRequested});
        }
      },
      input.what);
}

// Sends physical codes alone for keys; the plain and shifted values go unused, so the display's
// keyboard layout decides what is typed.
void play_x11(shell::x11::Typist& typist, shell::Shell& s, shell::WindowId id, const Input& input) {
  const auto window = static_cast<uint32_t>(id.value);
  std::visit(
      [&](const auto& what) {
        using T = std::decay_t<decltype(what)>;
        if constexpr (std::is_same_v<T, Input::Key>) {
          for (const KeyPart& m : what.modifiers) typist.key(m.code, true);
          typist.key(what.key.code, true);
          typist.key(what.key.code, false);
          for (auto m = what.modifiers.rbegin(); m != what.modifiers.rend(); ++m) typist.key(m->code, false);
        } else if constexpr (std::is_same_v<T, Input::Click>) {
          // The button calls take no place, so the pointer has to be over the target first.
          typist.move(window, what.at[0], what.at[1]);
          typist.button(1, true);
          typist.button(1, false);
        } else if constexpr (std::is_same_v<T, Input::Move>) {
          typist.move(window, what.at[0], what.at[1]);
        } else if constexpr (std::is_same_v<T, Input::Wheel>) {
          // Buttons 4 to 7: up, down, left, right; a positive notch is up or left.
          for (int axis = 0; axis < 2; ++axis) {
            const int n = what.notches[axis];
            // For [0,-3], axis 1 is negative, so button 5 is pressed and released three times. A
            // zero also picks a button, but the loop below then does nothing.
            const uint8_t button = axis == 1 ? (n > 0 ? 4 : 5) : (n > 0 ? 6 : 7);
            for (int i = 0; i < std::abs(n); ++i) {
              typist.button(button, true);
              typist.button(button, false);
            }
          }
        } else if constexpr (std::is_same_v<T, Input::Resize>) {
          s.request_inner_size(id, what.size[0], what.size[1]);
        } else if constexpr (std::is_same_v<T, Input::Focus>) {
          typist.focus(window, what.focused);
        } else {
          typist.close(window);
        }
      },
      input.what);
  // Reached after each kind of input, so the caller goes back to pumping with the sync done.
  typist.sync();
}

}  // namespace window_probe
