/*
 * Attaches recording handlers for the pointer keys of a JSON element and prints the runtime's
 * pointer state as JSON fields. attach_pointer runs once per element and gives each handler its
 * own copy of the element's path; when the runtime later calls a handler, it adds one line to the
 * model through record. pointer_fields is independent of those handlers and reads the runtime
 * directly, so a frame's output can show both what was called and where the pointer stands.
 */
#include "vorn/tools/input-probe/pointer_keys.h"

#include <fmt/format.h>

#include "base/src/quoted.h"

#include "vorn/src/view/el/canvas_input.h"
#include "vorn/src/view/el/drag_item.h"
#include "vorn/src/view/el/handler_set.h"
#include "vorn/tools/input-probe/recorders.h"

namespace vorn::tools::input_probe {

namespace {

using json::Json;
using Error = std::unexpected<std::string>;

// A name added here also needs a branch in attach_pointer. Without one, true would be accepted and
// no handler set.
constexpr const char* kPointerKeys[] = {"on_press",     "on_double_press", "on_drag",     "on_hover",
                                        "on_hover_change", "hover_group", "hover_alone", "press_scale",
                                        "on_secondary_press", "drag_out", "canvas", "pointer_region"};

// The line is fixed when the handler is made, which suits events that carry nothing to print.
el::TxHandler note_line(std::string line) {
  return el::make_callback<void(states::States&, el::tx::Tx&)>([line](states::States& s, el::tx::Tx&) { record(s, line); });
}

// Only a missing key gives the fallback; a value that is present but not a number, null included,
// is an error. For example, {} read for "distance" with fallback 4 gives 4.
std::expected<float, std::string> number(const Json& object, const char* key, float fallback) {
  const auto v = object.find(key);
  if (v == object.end()) return fallback;
  if (!v->is_number()) return Error(fmt::format("\"{}\" must be a number", key));
  return v->get<float>();
}

// A canvas handler that records its call and takes the input.
template <class Event>
el::Callback<bool(states::States&, const Event&, el::tx::Tx&)> canvas_recorder(const std::string& path, const char* name) {
  // `name` is kept as a bare pointer, so it must outlive the handler; the callers here pass
  // literals.
  return el::make_callback<bool(states::States&, const Event&, el::tx::Tx&)>(
      [path, name](states::States& s, const Event& e, el::tx::Tx&) {
        // The choice has to be made at compile time, because `delta` is read from wheel events and
        // `amount` from gesture steps; an ordinary if would need both members on each type.
        if constexpr (std::is_same_v<Event, input::canvas_input::WheelEvent>)
          record(s, fmt::format("{} {} {:.2f},{:.2f}", name, path, e.delta[0], e.delta[1]));
        else record(s, fmt::format("{} {} {:.4f}", name, path, e.amount));
        return true;
      });
}

std::expected<void, std::string> canvas(el::El& e, const std::string& path, const Json& spec) {
  if (!spec.is_object()) return Error("\"canvas\" must be an object");
  input::canvas_input::CanvasInput c;
  // An absent or false flag leaves its handler unset, so events of that kind record nothing
  // through this canvas.
  if (spec.value("wheel", false)) c.wheel = canvas_recorder<input::canvas_input::WheelEvent>(path, "on_wheel");
  if (spec.value("magnify", false)) c.magnify = canvas_recorder<input::canvas_input::GestureStep>(path, "on_magnify");
  if (spec.value("rotate", false)) c.rotate = canvas_recorder<input::canvas_input::GestureStep>(path, "on_rotate");
  if (spec.value("smart_magnify", false))
    c.smart_magnify = el::make_callback<bool(states::States&, std::array<float, 2>, el::tx::Tx&)>(
        [path](states::States& s, std::array<float, 2> p, el::tx::Tx&) {
          record(s, fmt::format("on_smart_magnify {} {:.2f},{:.2f}", path, p[0], p[1]));
          return true;
        });
  c.buttons = uint8_t(spec.value("buttons", 0));
  // Replaces the element's whole canvas input, so every handler and the buttons must already be in
  // `c`.
  e.handlers.deref_mut().canvas_input = el::Owned<input::canvas_input::CanvasInput>::make(std::move(c));
  return {};
}

}  // namespace

bool pointer_key(std::string_view key) {
  for (const char* k : kPointerKeys)
    if (key == k) return true;
  return false;
}

// Keys that are not pointer keys are skipped without an error, so the object may also hold keys
// meant for other readers. The first bad pointer key ends the loop, with earlier ones already
// applied.
std::expected<void, std::string> attach_pointer(el::El& e, const std::string& path, const Json& keys) {
  for (const auto& [key, value] : keys.items()) {
    if (!pointer_key(key)) continue;
    if (key == "hover_group") {
      if (!value.is_string()) return Error("\"hover_group\" must be a string");
      // The builder methods consume the element, so their result is assigned back to make `e`
      // whole again before the next key.
      e = std::move(e).hover_with(value.get<std::string>());
    } else if (key == "press_scale") {
      if (!value.is_number()) return Error("\"press_scale\" must be a number");
      e = std::move(e).press_scale(value.get<float>());
    } else if (key == "canvas") {
      if (auto done = canvas(e, path, value); !done) return done;
    } else if (key == "on_hover_change") {
      if (value.is_object()) {
        auto on = number(value, "on", 0), off = number(value, "off", 0);
        // Both delays are read before either is tested; if both are wrong, the message is the one
        // for "on". A missing one counts as 0, so {"on": 0.3} gives delays of 0.3 and 0.
        if (!on || !off) return Error(on ? off.error() : on.error());
        e = std::move(e).hover_delays(*on, *off);
      } else if (value != true) {
        // Plain true leaves the delays alone. Both accepted forms go on to the handler below.
        return Error("\"on_hover_change\" must be true or {\"on\", \"off\"}");
      }
      e.handlers.deref_mut().hover_change = el::make_callback<void(states::States&, bool, el::tx::Tx&)>(
          [path](states::States& s, bool on, el::tx::Tx&) { record(s, fmt::format("on_hover_change {} {}", path, on)); });
    } else if (key == "drag_out") {
      if (!value.is_object()) return Error("\"drag_out\" must be an object like {\"text\": \"a\"}");
      drag_out::DragItem item;
      if (const auto t = value.find("text"); t != value.end() && t->is_string()) item.text = t->get<std::string>();
      auto distance = number(value, "distance", 4);
      if (!distance) return Error(distance.error());
      // The callback keeps its own item and returns a new copy on each call, so every drag offers
      // the same content.
      e = std::move(e).drag_out(el::make_callback<std::optional<drag_out::DragItem>(const states::StatesRef&)>(
                                   [item](const states::StatesRef&) { return std::optional(item); }))
              .drag_out_distance(*distance);
      // This reference is taken after the assignment to `e` above, since the assignment may
      // replace the handlers that an earlier reference pointed to.
      auto& h = e.handlers.deref_mut();
      h.drag_start = note_line("on_drag_start " + path);
      h.drag_end = el::make_callback<void(states::States&, drag_out::DragOutcome, el::tx::Tx&)>(
          [path](states::States& s, drag_out::DragOutcome o, el::tx::Tx&) {
            record(s, fmt::format("on_drag_end {} {}", path, drag_out::outcome_name(o)));
          });
    } else {
      // The remaining keys are plain switches. False is an error too; to leave one off, omit the
      // key.
      if (value != true) return Error(fmt::format("\"{}\" must be true", key));
      auto& h = e.handlers.deref_mut();
      if (key == "on_press") h.press = note_line("on_press " + path);
      else if (key == "on_double_press") h.double_press = note_line("on_double_press " + path);
      else if (key == "on_hover") h.hover = note_line("on_hover " + path);
      else if (key == "hover_alone") e = std::move(e).hover_alone();
      else if (key == "pointer_region") e = std::move(e).as_pointer_region();
      else if (key == "on_secondary_press")
        h.secondary_press = el::make_callback<void(states::States&, std::array<float, 4>, el::tx::Tx&)>(
            [path](states::States& s, std::array<float, 4> p, el::tx::Tx&) {
              // The event brings four numbers, of which only the first two are recorded.
              record(s, fmt::format("on_secondary_press {} {:.2f},{:.2f}", path, p[0], p[1]));
            });
      else if (key == "on_drag")
        h.drag = el::make_callback<void(states::States&, el::Drag&, el::tx::Tx&)>(
            [path](states::States& s, el::Drag& d, el::tx::Tx&) {
              // A cancelled drag adds a word after the phase, so its line has one more field
              // before the offsets.
              record(s, fmt::format("on_drag {} {}{} {:.2f},{:.2f}", path, el::phase_name(d.phase),
                                    d.cancelled ? " cancelled" : "", d.delta[0], d.delta[1]));
            });
    }
  }
  return {};
}

// The text begins without a comma and ends with one, so the caller can put it straight between two
// other fields.
std::string pointer_fields(runtime::Runtime& rt) {
  const auto path_or_null = [](const std::optional<std::string>& p) { return p ? vorn::quoted(*p) : std::string("null"); };
  std::string out;
  out += "\"pointer\":";
  out += rt.pointer.position ? fmt::format("[{:.2f},{:.2f}]", (*rt.pointer.position)[0], (*rt.pointer.position)[1]) : "null";
  out += ",\"hovered\":" + path_or_null(rt.pointer.hovered);
  std::string within;
  for (const std::string& p : rt.pointer.within) within += (within.empty() ? "" : ",") + vorn::quoted(p);
  out += ",\"within\":[" + within + "]";
  out += ",\"capture\":" + path_or_null(rt.pointer.capture ? std::optional(rt.pointer.capture->key_path) : std::nullopt);
  const uint8_t kind = rt.cursor().kind;
  out += ",\"cursor\":";
  // Kinds other than these three print as a bare number instead of a quoted name.
  out += kind == el::Cursor::kArrow ? "\"arrow\"" : kind == el::Cursor::kPointingHand ? "\"hand\""
         : kind == el::Cursor::kText                                             ? "\"ibeam\""
                                                                                 : std::to_string(kind);
  std::string tracks;
  using vorn_motion::props::PaintProp;
  for (const runtime::types::Node& n : rt.tree.nodes) {
    // A colour counts only if its alpha is above 0, so a node whose hover and press colours are
    // fully transparent is left out unless it has a hover track or a press scale.
    const bool styled = n.visual.hover_color.a > 0 || n.visual.press_color.a > 0 || n.visual.marks.hover_track ||
                        (n.handlers.present() && n.handlers->press_scale);
    if (!styled) continue;
    const auto value = [&](vorn_motion::props::PropId prop, float rest) {
      // A property with no stored value prints its rest value, so a styled node nobody has touched
      // can show [0.0000,0.0000,1.0000]: no hover, no press, full scale.
      return vorn_motion::store::get<float>(rt.motion.scene.store, n.id, prop).value_or(rest);
    };
    tracks += fmt::format("{}{}:[{:.4f},{:.4f},{:.4f}]", tracks.empty() ? "" : ",", vorn::quoted(n.path), value(PaintProp::Hover, 0),
                          value(PaintProp::Press, 0), value(PaintProp::PressScale, 1));
  }
  out += ",\"tracks\":{" + tracks + "}";
  out += ",\"help\":" + (rt.help.shown ? vorn::quoted(rt.help.shown->text) : std::string("null")) + ",";
  return out;
}

}  // namespace vorn::tools::input_probe
