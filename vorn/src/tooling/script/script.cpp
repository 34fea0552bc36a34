/*
 * Turns a JSON script into one flat list of events sorted by time. read_script loads the file,
 * load_script picks out the event array, and parse_script passes each element to one_event, which
 * tries the shorthand members first and leaves the rest to typed. The helpers append to one shared
 * vector, and a single entry can become many events, such as a press, a row of moves and a
 * release. Bad input ends the process through args::die, so the helpers hand no errors back.
 */
#include "vorn/src/tooling/script/script.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

#include "base/src/input_file.h"
#include "base/src/json_strict.h"
#include "vorn/src/core/dev_options/args.h"
#include "vorn/src/tooling/script/script_parts.h"
#include "vorn/src/tooling/script/script_read.h"

namespace vorn::tooling {

using script_read::boolean;
using script_read::member;
using script_read::number;
using script_read::text;

// The minimum of 24 bytes covers the signature, the chunk length, the IHDR tag at 12 and the two
// sides at 16 and 20, so the fixed reads below stay in bounds once the size test has passed.
// Nothing after these fields is examined.
std::optional<PasteImage> PasteImage::from_png(std::string bytes) {
  static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 24 || bytes.size() > kMaxImageBytes) return std::nullopt;
  if (std::memcmp(bytes.data(), kSignature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0) return std::nullopt;
  // Reads a big-endian number: bytes 00 00 01 2C give 300. The cast to unsigned char keeps a byte
  // of 0x80 or more from sign-extending over the higher bits.
  const auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  const uint32_t width = be32(16), height = be32(20);
  // The product is taken in 64 bits, since sides of 65536 by 65536 would wrap to 0 in 32 bits and
  // pass the limit.
  if (width == 0 || height == 0 || uint64_t{width} * height > 67'108'864) return std::nullopt;
  return PasteImage{std::move(bytes), width, height};
}

namespace {

// The press and release of the event's "button".
struct Buttons {
  Kind down, up;
};

// typed calls this for each type but "shortcut", so an unknown button name ends the run even on an
// event that has no use for a button.
Buttons buttons(const Json& object) {
  const std::string name = text(object, "button").value_or("primary");
  if (name == "primary") return {kind::PrimaryDown{}, kind::PrimaryUp{}};
  if (name == "secondary") return {kind::SecondaryDown{}, kind::SecondaryUp{}};
  // Zero can stand for an unknown name because the extra buttons are numbered from 2.
  const uint16_t number = name == "middle" ? 2 : name == "back" ? 3 : name == "forward" ? 4 : 0;
  if (number == 0) args::die("unknown button " + name);
  return {kind::OtherDown{number}, kind::OtherUp{number}};
}

// A key wins over coordinates, and a point needs both x and y. With just one of them the target
// becomes a zero offset, which is the place of the latest press.
Target target_of(const Json& object) {
  if (auto key = text(object, "key")) return target::Element{*key};
  auto x = number(object, "x"), y = number(object, "y");
  if (x && y) return target::Point{static_cast<float>(*x), static_cast<float>(*y)};
  return target::Offset{};
}

bool aimed(const Target& target) { return !std::holds_alternative<target::Offset>(target); }

// Emits an Over event at t and, for "drop_files", a Drop at the same place later, so a drop comes
// with the hover that leads up to it.
void file_event(double t, std::string_view name, const Json& object, std::vector<Ev>& out) {
  const std::string n(name);
  const Json* paths = member(object, "paths");
  if (!paths || !paths->is_array()) args::die(n + " needs \"paths\": [\"a file\", …]");
  std::vector<std::string> list;
  for (const Json& p : *paths) {
    if (!p.is_string()) args::die(n + ": paths are strings");
    list.push_back(p.get<std::string>());
  }
  Target where;
  const Json* at = member(object, "at");
  // An array here must be a pair of numbers or the run ends, while an "at" of another type is
  // passed over and the key is tried.
  if (at && at->is_array()) {
    if (at->size() != 2 || !(*at)[0].is_number() || !(*at)[1].is_number()) {
      args::die(n + " needs \"at\": [x, y] or \"key\"");
    }
    where = target::Point{(*at)[0].get<float>(), (*at)[1].get<float>()};
  } else if (auto key = text(object, "key")) {
    where = target::Element{*key};
  } else {
    args::die(n + " needs \"at\": [x, y] or \"key\"");
  }
  // The paths are copied here because the drop below moves the list away.
  out.push_back({where, kind::Files{FileStage::Over, list}, t});
  if (name == "drop_files") {
    // A negative hover counts as 0, so the Drop is never timed before its Over. At equal times the
    // stable sort keeps them in this order.
    const double hover = std::max(number(object, "hover").value_or(0), 0.0);
    out.push_back({where, kind::Files{FileStage::Drop, std::move(list)}, t + hover});
  }
}

// The press lands on the target and the moves after it are offsets from that press, so dx and dy
// give the whole travel. The shortest duration, 0.01 s, still makes 2 steps, which keeps the
// divisions by n valid.
void drag(double t, const Json& object, const Target& target, const Buttons& b, std::vector<Ev>& out) {
  const double dur = eased_input::gesture_dur("drag", object, 0.3);
  const auto dx = static_cast<float>(number(object, "dx").value_or(0));
  const auto dy = static_cast<float>(number(object, "dy").value_or(0));
  out.push_back({target, kind::Move{}, t});
  out.push_back({target, b.down, t});
  const uint64_t n = eased_input::steps(dur);
  for (uint64_t i = 1; i <= n; ++i) {
    const float u = static_cast<float>(i) / static_cast<float>(n);
    // Eases from 0 to 1, slow at both ends: u = 0.25 gives 0.15625 and u = 0.5 gives 0.5. At i = n
    // it is exactly 1, so the last move reaches the full offset.
    const float s = (3 - 2 * u) * u * u;
    out.push_back({target::Offset{dx * s, dy * s}, kind::Move{}, t + static_cast<double>(i) * dur / static_cast<double>(n)});
  }
  // The release comes 0.02 s after the last move, at the same offset, so it sorts behind that
  // move.
  out.push_back({target::Offset{dx, dy}, b.up, t + dur + 0.02});
}

void clicks(double t, const Json& object, const Target& target, int count, std::vector<Ev>& out) {
  const double hold = number(object, "hold").value_or(0.06);
  // Keeps each release ahead of the next press. The defaults press at 0 and 0.15 s and release at
  // 0.06 and 0.21 s; a hold of 0.3 raises the default gap to 0.31.
  const double gap = std::max(number(object, "gap").value_or(0.15), hold + 0.01);
  for (int i = 0; i < count; ++i) {
    const double s = t + i * gap;
    out.push_back({target, kind::Move{}, s});
    out.push_back({target, kind::PrimaryDown{}, s});
    out.push_back({target::Offset{}, kind::PrimaryUp{}, s + hold});
  }
}

// An event read by its "type".
void typed(double t, const Json& object, std::vector<Ev>& out) {
  const auto type_text = text(object, "type");
  // Handled before the target and button are read, so those members have no effect on a shortcut.
  if (type_text == "shortcut") {
    auto chord = text(object, "chord");
    if (!chord) args::die("a \"shortcut\" event needs a \"chord\", like \"cmd+space\"");
    out.push_back({target::Offset{}, kind::Shortcut{script_parts::chord(*chord)}, t});
    return;
  }
  const Target target = target_of(object);
  const std::string type = type_text.value_or("tap");
  const Buttons b = buttons(object);
  // For gestures that may leave out their place: a zero-offset target adds no move of its own.
  const auto move_if_aimed = [&] {
    if (aimed(target)) out.push_back({target, kind::Move{}, t});
  };
  const auto f32 = [&](std::string_view name) { return static_cast<float>(number(object, name).value_or(0)); };

  if (type == "tap" || type == "click") {
    out.push_back({target, kind::Move{}, t});
    out.push_back({target, b.down, t});
    // A zero offset puts the release at the point of the press, instead of looking the target up a
    // second time.
    out.push_back({target::Offset{}, b.up, t + number(object, "hold").value_or(0.08)});
  } else if (type == "move") {
    out.push_back({target, kind::Move{}, t});
  } else if (type == "down") {
    out.push_back({target, kind::Move{}, t});
    out.push_back({target, b.down, t});
  } else if (type == "up") {
    out.push_back({target, b.up, t});
  } else if (type == "drag") {
    drag(t, object, target, b, out);
  } else if (type == "double-tap" || type == "double-click") {
    clicks(t, object, target, 2, out);
  } else if (type == "triple-click") {
    clicks(t, object, target, 3, out);
  } else if (type == "secondary-down") {
    out.push_back({target, kind::SecondaryDown{}, t});
  } else if (type == "secondary-up") {
    out.push_back({target, kind::SecondaryUp{}, t});
  } else if (type == "secondary-click") {
    out.push_back({target, kind::SecondaryDown{}, t});
    out.push_back({target, kind::SecondaryUp{}, t + number(object, "hold").value_or(0.08)});
  } else if (type == "key" || type == "key-up") {
    script_parts::key_event(t, type == "key-up", object, out);
  } else if (type == "type") {
    script_parts::typing(t, object, out);
  } else if (type == "mark") {
    auto name = text(object, "name");
    // A missing name and an empty one are both refused, so a Mark made here has a name.
    if (!name || name->empty()) args::die("a mark needs a \"name\"");
    out.push_back({target, kind::Mark{*name}, t});
  } else if (type == "wheel") {
    move_if_aimed();
    out.push_back({target,
                   kind::Wheel{f32("dx"), f32("dy"), script_phase(object), key_names::script_mods(object),
                               boolean(object, "precise").value_or(true)},
                   t});
  } else if (type == "fling") {
    out.push_back({target, kind::Fling{f32("vx"), f32("v")}, t});
  } else if (type == "scroll") {
    eased_input::swipe(t, out, object, target);
  } else if (type == "magnify") {
    move_if_aimed();
    out.push_back({target, kind::Magnify{f32("delta"), script_phase(object)}, t});
  } else if (type == "smart-magnify") {
    move_if_aimed();
    out.push_back({target, kind::SmartMagnify{}, t});
  } else if (type == "rotate") {
    move_if_aimed();
    out.push_back({target, kind::Rotate{f32("degrees"), script_phase(object)}, t});
  } else if (type == "resize") {
    eased_input::resize(t, out, object);
  } else if (type == "paste") {
    out.push_back({target::Offset{}, kind::Paste{script::paste_content(object)}, t});
  } else if (type == "menu-pick") {
    auto id = text(object, "id");
    if (!id) args::die("menu-pick needs an \"id\"");
    out.push_back({target, kind::MenuPick{*id}, t});
  } else if (type == "menu-cancel") {
    // A pick without an id stands for the cancelled menu, just as a FileDialog without a path
    // stands for the cancelled dialog.
    out.push_back({target, kind::MenuPick{}, t});
  } else if (type == "file-dialog") {
    auto path = text(object, "path");
    if (!path) args::die("file-dialog needs a \"path\" (file-dialog-cancel cancels)");
    out.push_back({target, kind::FileDialog{*path}, t});
  } else if (type == "file-dialog-cancel") {
    out.push_back({target, kind::FileDialog{}, t});
  } else {
    args::die("unknown event type " + type);
  }
}

// The first member that matches decides, so an entry with both "focus" and "menu" yields a focus
// event alone. An entry without "t" plays at 0.
void one_event(const Json& object, std::vector<Ev>& out) {
  const double t = number(object, "t").value_or(0);
  const Target origin = target::Offset{};
  // Presence is what counts here, so false is kept as a loss of focus, whereas "reopen" matters
  // only when it is true.
  if (auto focus = boolean(object, "focus")) {
    out.push_back({origin, kind::Focus{*focus}, t});
  } else if (auto menu = text(object, "menu")) {
    out.push_back({origin, kind::Menu{*menu}, t});
  } else if (boolean(object, "reopen") == true) {
    out.push_back({origin, kind::Reopen{}, t});
  } else if (auto chord = text(object, "physical")) {
    script_parts::physical(t, *chord, object, out);
  } else if (auto shortcut = text(object, "shortcut")) {
    out.push_back({origin, kind::Shortcut{script_parts::chord(*shortcut)}, t});
  } else if (const Json* paste = member(object, "paste"); paste && !paste->is_null()) {
    // A bare string is wrapped as an object's "text", so both forms take the same path through
    // paste_content.
    const Json content = paste->is_string() ? Json{{"text", *paste}} : *paste;
    out.push_back({origin, kind::Paste{script::paste_content(content)}, t});
  } else if (const Json* drag = member(object, "drag_files")) {
    // The string "leave" ends a drag and needs no paths. With another value the entry is a hover,
    // and its files come from "paths", not from this member.
    if (drag->is_string() && drag->get<std::string>() == "leave") {
      out.push_back({origin, kind::Files{FileStage::Leave, {}}, t});
    } else {
      file_event(t, "drag_files", object, out);
    }
  } else if (member(object, "drop_files")) {
    file_event(t, "drop_files", object, out);
  } else {
    typed(t, object, out);
  }
}

}  // namespace

// A missing phase means moved, so a script need name the phase only on the first and last events
// of a gesture.
GesturePhase script_phase(const Json& object) {
  const auto name = text(object, "phase");
  if (!name || *name == "moved") return GesturePhase::Moved;
  if (*name == "began") return GesturePhase::Began;
  if (*name == "ended") return GesturePhase::Ended;
  args::die("unknown gesture phase " + *name + "; use began, moved or ended");
}

namespace script {

std::vector<Ev> parse_script(const Json& array) {
  if (!array.is_array()) args::die("script must be an array of events or {\"events\": [...]}");
  std::vector<Ev> out;
  for (const Json& element : array) {
    one_event(element, out);
    // One event expands to at most an hour of gesture steps, so the list stops growing soon
    // after it passes the bound.
    if (out.size() > kMaxScriptEvents) {
      args::die(fmt::format("script: more than {} events (a gesture makes about 120 a second)", kMaxScriptEvents));
    }
  }
  // Entries may be written in any order and their expansions may overlap in time. The sort has to
  // be stable because a move and the press after it share one time, and the move must stay first.
  std::stable_sort(out.begin(), out.end(), [](const Ev& a, const Ev& b) { return a.t < b.t; });
  return out;
}

// A missing "text" becomes an empty string, while html, rtf and image stay unset when absent. The
// "png" member is a file path, not image data.
PasteContent paste_content(const Json& object) {
  PasteContent content;
  content.text = text(object, "text").value_or("");
  content.html = text(object, "html");
  content.rtf = text(object, "rtf");
  if (auto path = text(object, "png")) {
    // The read has the same size limit as from_png, so a file over it is reported by the reader
    // with its own message.
    auto bytes = vorn::read_input_file(*path, "paste png", kMaxImageBytes);
    if (!bytes) args::die(bytes.error());
    content.image = PasteImage::from_png(std::move(*bytes));
    if (!content.image) {
      args::die("paste png " + *path + ": not a PNG, or over clipboard::MAX_IMAGE_BYTES");
    }
  }
  return content;
}

}  // namespace script

std::optional<Json> read_script(const args::Args& options) {
  if (!options.script) return std::nullopt;
  const std::string& path = *options.script;
  auto bytes = vorn::read_input_file(path, "script", kMaxScriptBytes);
  if (!bytes) args::die(bytes.error());
  auto document = json::parse_strict(*bytes);
  if (!document) args::die(path + ": " + json::located(document.error()));
  return std::move(*document);
}

// An object without "events" is an empty script. A value that is neither an object nor an array
// goes on to parse_script, which ends the run.
std::vector<Ev> load_script(const Json& value) {
  if (!value.is_object()) return script::parse_script(value);
  const Json* events = member(value, "events");
  return script::parse_script(events ? *events : Json::array());
}

}  // namespace vorn::tooling
