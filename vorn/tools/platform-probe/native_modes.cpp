// platform-probe's modes over the native window steps: placement, the menu bar built from
// declarations, and the reopen choice.
//   place   {"screens":[{"id":1,"frame":[x,y,w,h],"visible":[x,y,w,h]}],"pointer":[x,y],
//            "choice":"primary"|"pointer"|{"display":N},"prefer":N,
//            "spec":{"anchored":[v,h],"align":"left"|"centre"|"right","bottom":B}|{"explicit":[x,y,w,h]}|"fill"|null,
//            "fallback":[w,h]|[w,h,v,h]}
//           screen frames bottom-up; gives {"rect":[x,y,w,h],"top_left":[x,y,w,h]} (the rectangle
//           bottom-up and in top-left coordinates, 2 decimals), or {"rect":null,"top_left":null}
//   menu    {"items":[{"id","title","location":"app"|"dock"|TITLE|{"menu":TITLE},"key":"cmd+n",
//            "enabled","checked","separator","defer_key"}],"bar":"none"|"shell","force":B}
//           gives one line per top-level menu, {"top":TITLE,"items":[...]}, in bar order, then
//           {"dock":[...]} when the Dock menu has items (no lines without a menu bar); an invalid
//           declaration gives {"error":TEXT}
//   reopen  {"candidates":[{"hidden_at":N|null,"eligible":B,"visible":B,"minimized":B,"keeps_loop":B}]}
//           gives {"target":INDEX} or {"target":null}
#include <errno.h>

#include "vorn/tools/platform-probe/native_modes.h"
#include "vorn/tools/platform-probe/probe_lines.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/src/json_strict.h"
#include "sys/native_ui/dump.h"
#include "sys/native_ui/native_ui.h"
#include "vorn/src/engine/native_menu/default_native.h"
#include "vorn/src/engine/native_menu/native.h"
#include "vorn/src/engine/native_menu/standard_native.h"
#include "vorn/src/engine/native_menu/state.h"
#include "vorn/src/services/platform/placement.h"
#include "vorn/src/services/platform/reopen.h"

namespace {

using Json = vorn::json::Json;
namespace ui = sys::native_ui;
namespace nm = vorn::native_menu;
using platform_probe::BadLine;
using platform_probe::known_keys;

// A missing key yields a shared null, so callers treat absent and null alike without a separate
// test. The null is static because a reference to it is returned. Otherwise the result refers into
// j, which must outlive it.
const Json& member(const Json& j, const char* key) {
  static const Json kNull;
  if (!j.is_object()) throw BadLine("expected an object");
  auto it = j.find(key);
  return it == j.end() ? kNull : *it;
}

double number(const Json& j, const std::string& what) {
  if (!j.is_number()) throw BadLine(what + " must be a number");
  return j.get<double>();
}

// Absent and null give the fallback. Other kinds are refused, so 0, 1 and "true" do not pass as
// flags.
bool flag(const Json& j, const char* key, bool fallback) {
  const Json& v = member(j, key);
  if (v.is_null()) return fallback;
  if (!v.is_boolean()) throw BadLine(std::string(key) + " must be true or false");
  return v.get<bool>();
}

// Both limits are inclusive. The message names one count when they are equal, as in "4 numbers",
// and a range otherwise, as in "2 to 4 numbers".
std::vector<double> numbers(const Json& j, const std::string& what, size_t min, size_t max) {
  if (!j.is_array() || j.size() < min || j.size() > max) {
    throw BadLine(what + " must be an array of " + std::to_string(min) +
                  (min == max ? "" : " to " + std::to_string(max)) + " numbers");
  }
  std::vector<double> out;
  for (const Json& v : j) out.push_back(number(v, what));
  return out;
}

ui::Rect rect_of(const Json& j, const std::string& what) {
  const auto v = numbers(j, what, 4, 4);
  // Only the size is checked. A negative origin is legal, since a screen can lie to the left of or
  // below the primary one, and a size of zero passes too.
  if (v[2] < 0 || v[3] < 0) throw BadLine(what + " has a negative size");
  return {v[0], v[1], v[2], v[3]};
}

uint32_t display_id(const Json& j, const std::string& what) {
  // The kind test turns away negative numbers and fractions. The limit is tested in 64 bits before
  // narrowing, because 4294967296 would otherwise wrap to 0 and name another display.
  if (!j.is_number_unsigned() || j.get<uint64_t>() > UINT32_MAX) throw BadLine(what + " must be a display id");
  return j.get<uint32_t>();
}

std::string fixed(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", v == 0 ? 0.0 : v);  // never "-0.00"
  return buf;
}

std::string four(double x, double y, double w, double h) {
  return "[" + fixed(x) + "," + fixed(y) + "," + fixed(w) + "," + fixed(h) + "]";
}

// No alignment means centre. A value that is not a string is turned into an empty one, which
// matches no name and so reaches the same error as an unknown word.
vorn::windows::Align align_of(const Json& j) {
  if (j.is_null()) return vorn::windows::Align::Centre;
  const std::string a = j.is_string() ? j.get<std::string>() : "";
  if (a == "left") return vorn::windows::Align::Left;
  if (a == "centre" || a == "center") return vorn::windows::Align::Centre;
  if (a == "right") return vorn::windows::Align::Right;
  throw BadLine("align must be \"left\", \"centre\" or \"right\"");
}

std::string place(const Json& line) {
  // The server state is shared by all lines and the loop below only appends screens, so each line
  // has to begin from a reset.
  ui::reset();
  ui::Server& server = ui::server();
  known_keys(line, "", {"screens", "pointer", "choice", "prefer", "spec", "fallback", "fallback_align", "fallback_bottom"});
  const Json& screens = member(line, "screens");
  if (!screens.is_array()) throw BadLine("screens must be an array");
  for (const Json& s : screens) {
    known_keys(s, "screens", {"id", "frame", "visible"});
    ui::Screen screen;
    screen.id = display_id(member(s, "id"), "a screen's id");
    screen.frame = rect_of(member(s, "frame"), "a screen's frame");
    // A screen without a visible frame counts as visible in full, with nothing taken off for a
    // menu bar or Dock.
    screen.visible = member(s, "visible").is_null() ? screen.frame : rect_of(member(s, "visible"), "a screen's visible frame");
    server.screens.push_back(screen);
  }
  if (const Json& p = member(line, "pointer"); !p.is_null()) {
    const auto xy = numbers(p, "pointer", 2, 2);
    server.pointer_x = xy[0];
    server.pointer_y = xy[1];
  }

  vorn::windows::ScreenChoice choice = vorn::windows::PrimaryScreen{};
  const Json& c = member(line, "choice");
  // Nothing to do: choice already holds the primary screen.
  if (c.is_null() || c == "primary") {
  } else if (c == "pointer") {
    choice = vorn::windows::UnderPointer{};
  } else if (c.is_object() && c.contains("display")) {
    known_keys(c, "choice", {"display"});
    choice = vorn::windows::OnDisplay{display_id(c["display"], "choice's display")};
  } else {
    throw BadLine("choice must be \"primary\", \"pointer\" or {\"display\":N}");
  }
  const Json& prefer = member(line, "prefer");
  // Kept apart from the id because 0 is an id that display_id accepts, so the number alone could
  // not say that no display is preferred.
  const bool prefers = !prefer.is_null();
  const uint32_t preferred = prefers ? display_id(prefer, "prefer") : 0;

  // Stays empty when spec is null. The call below receives the fallback in either case.
  std::optional<vorn::windows::Frame> frame;
  const Json& spec = member(line, "spec");
  if (spec.is_null()) {
  } else if (spec == "fill" || (spec.is_object() && spec.contains("fill"))) {
    known_keys(spec, "spec", {"fill"});
    frame = vorn::windows::Fill{};
  } else if (spec.is_object() && spec.contains("anchored")) {
    known_keys(spec, "spec", {"anchored", "align", "bottom"});
    const auto m = numbers(spec["anchored"], "anchored", 2, 2);
    // The vertical margin comes first in the pair, then the horizontal one, the same order as the
    // last two numbers of the fallback.
    frame = vorn::windows::Anchored{float(m[0]), float(m[1]), align_of(member(spec, "align")), flag(spec, "bottom", false)};
  } else if (spec.is_object() && spec.contains("explicit")) {
    known_keys(spec, "spec", {"explicit"});
    const auto e = numbers(spec["explicit"], "explicit", 4, 4);
    frame = vorn::windows::ExplicitFrame{float(e[0]), float(e[1]), float(e[2]), float(e[3])};
  } else {
    throw BadLine("spec must be {\"anchored\":[v,h],...}, {\"explicit\":[x,y,w,h]}, \"fill\" or null");
  }

  vorn::platform::native::Fallback fallback;
  const Json& f = member(line, "fallback");
  if (!f.is_null()) {
    const auto v = numbers(f, "fallback", 2, 4);
    // The range of 2 to 4 lets three numbers through, so that count is refused here. The margins
    // come as a pair or not at all.
    if (v.size() == 3) throw BadLine("fallback must be [w,h] or [w,h,v,h]");
    fallback.width = float(v[0]);
    fallback.height = float(v[1]);
    if (v.size() == 4) {
      fallback.vertical_margin = float(v[2]);
      fallback.horizontal_margin = float(v[3]);
    }
  }
  fallback.align = align_of(member(line, "fallback_align"));
  fallback.from_bottom = flag(line, "fallback_bottom", false);

  const auto r = vorn::platform::native::overlay_rect_on(fallback, choice, frame, prefers, preferred);
  // With no rectangle the line is answered here, before the code below dereferences it. The
  // primary screen's height is needed only for the conversion to top-left coordinates.
  if (!r) return "{\"rect\":null,\"top_left\":null}";
  const auto tl = vorn::platform::native::to_framework(*r, *vorn::platform::native::primary_height());
  return "{\"rect\":" + four(r->x, r->y, r->w, r->h) + ",\"top_left\":" + four(tl.x, tl.y, tl.width, tl.height) + "}";
}

// An absent key and an empty string give the same result, so callers cannot tell them apart.
std::string text(const Json& j, const char* key) {
  const Json& v = member(j, key);
  if (v.is_null()) return {};
  if (!v.is_string()) throw BadLine(std::string(key) + " must be a string");
  return v.get<std::string>();
}

nm::Description description(const Json& j) {
  known_keys(j, "items", {"id", "title", "location", "key", "enabled", "checked", "separator", "defer_key"});
  nm::Description d;
  d.id = text(j, "id");
  d.title = text(j, "title");
  const Json& loc = member(j, "location");
  // The default location of a Description stands for the application menu, so nothing is assigned.
  if (loc.is_null() || loc == "app") {
  } else if (loc == "dock") {
    d.location = nm::location::Dock{};
  } else if (loc.is_string()) {
    // Reached only after "app" and "dock" have been taken out. A menu that really has one of those
    // words as its title needs the object form, as in {"menu":"dock"}.
    d.location = nm::location::Menu{loc.get<std::string>()};
  } else if (loc.is_object() && loc.contains("menu") && loc["menu"].is_string()) {
    known_keys(loc, "items.location", {"menu"});
    d.location = nm::location::Menu{loc["menu"].get<std::string>()};
  } else {
    throw BadLine("location must be \"app\", \"dock\", a menu title or {\"menu\":TITLE}");
  }
  // An empty key means no shortcut and is not handed to the parser. Text that does not parse is a
  // malformed line, unlike a declaration refused later, which is answered with an error object.
  if (const std::string key = text(j, "key"); !key.empty()) {
    auto parsed = vorn::shortcuts::parse::Shortcut::from_str(key);
    if (!parsed) throw BadLine("key " + key + ": " + parsed.error().display());
    d.key = *parsed;
  }
  // The one flag that is on unless the line turns it off.
  d.enabled = flag(j, "enabled", true);
  d.checked = flag(j, "checked", false);
  d.separator = flag(j, "separator", false);
  d.defer_key = flag(j, "defer_key", false);
  return d;
}

// The server and the three menu modules are each reset, so that a line's result does not depend on
// the lines before it. The delegate is set after the reset, to be in place when the menus are
// built.
void reset_menus() {
  ui::reset();
  nm::default_native::reset_for_tests();
  nm::standard_native::reset_for_tests();
  nm::native::reset_for_tests();
  ui::server().delegate = ui::Delegate{"ShellAppDelegate", {}};
}

std::string menu(const Json& line) {
  reset_menus();
  known_keys(line, "", {"items", "bar", "force"});
  const Json& items = member(line, "items");
  if (!items.is_array()) throw BadLine("items must be an array");
  std::vector<nm::Description> descriptions;
  // Every item is read before any menu is built, so a malformed one throws before the bar is
  // touched.
  for (const Json& i : items) descriptions.push_back(description(i));
  const std::string bar = text(line, "bar");
  if (bar == "shell") {
    // The window shell's default bar: one application menu from About to Quit.
    auto main = ui::Menu::make();
    auto top = ui::MenuItem::make("", "", "");
    top->submenu = ui::Menu::make();
    // The submenu has to be assigned first, since it is filled through the pointer.
    nm::default_native::add_app_items(*top->submenu);
    main->add(top);
    ui::server().main_menu = main;
  } else if (!bar.empty() && bar != "none") {
    throw BadLine("bar must be \"none\" or \"shell\"");
  }
  // As a window starts: the standard menus, then the declared items.
  nm::standard_native::install(flag(line, "force", false));

  // The declarations as the menu owner sees them: validated together, picks ignored here.
  std::vector<nm::MenuItem<int>> declared;
  for (const nm::Description& d : descriptions) {
    nm::MenuItem<int> item(d.id, d.title, [](int&, vorn::el::tx::Tx&) {});
    // Assigns only the Description part of the item, which brings over the location, key and flags
    // that the constructor was not given. The callback set by the constructor stays.
    static_cast<nm::Description&>(item) = d;
    declared.push_back(std::move(item));
  }
  // Validation sees the whole list at once and comes before anything is installed. A refusal
  // replaces the entire answer, so no menu lines are printed with it.
  if (auto valid = nm::validate(declared); !valid) {
    return Json{{"error", valid.error().display()}}.dump();
  }
  // Declared outside the block so that the object is still alive while the bar and the Dock menu
  // are read below.
  std::optional<nm::native::Native> native;
  // Without declared items no Native is made, and the answer shows just what the bar and the
  // standard menus hold.
  if (!descriptions.empty()) {
    auto made = nm::native::Native::make();
    if (!made) return Json{{"error", made.error().display()}}.dump();
    native.emplace(std::move(*made));
    // The callback does nothing, because the probe prints the menus and never picks from them.
    auto pick = std::make_shared<const std::function<void(const std::string&)>>([](const std::string&) {});
    if (auto set = native->set(descriptions, pick); !set) return Json{{"error", set.error().display()}}.dump();
  }
  std::string out;
  if (const auto& main = ui::server().main_menu) {
    for (const auto& top : main->items) {
      // The newline goes before each entry but the first, so one input line can give several
      // output lines with no blank one at the end. With neither a bar nor Dock items the answer is
      // empty.
      if (!out.empty()) out += "\n";
      out += "{\"top\":" + Json(top->title).dump() + ",\"items\":" +
             (top->submenu ? ui::dump_items(*top->submenu) : std::string("[]")) + "}";
    }
  }
  if (auto dock = nm::native::dock_menu(); dock && !dock->items.empty()) {
    if (!out.empty()) out += "\n";
    out += "{\"dock\":" + ui::dump_items(*dock) + "}";
  }
  return out;
}

std::string reopen(const Json& line) {
  known_keys(line, "", {"candidates"});
  // A bare array is taken as the list itself. Both arms are references to existing values, so
  // nothing is copied.
  const Json& list = line.is_array() ? line : member(line, "candidates");
  if (!list.is_array()) throw BadLine("candidates must be an array");
  std::vector<vorn::platform::reopen::Candidate> candidates;
  for (const Json& c : list) {
    known_keys(c, "candidates", {"hidden_at", "eligible", "visible", "minimized", "keeps_loop"});
    vorn::platform::reopen::Candidate candidate;
    if (const Json& h = member(c, "hidden_at"); !h.is_null()) {
      // The stamp stays unset for null. A stamp of 0 is a value in its own right and is kept.
      if (!h.is_number_unsigned()) throw BadLine("hidden_at must be a stamp (an unsigned number) or null");
      candidate.hidden_at = h.get<uint64_t>();
    }
    // A flag left out counts as false, so an empty object is a candidate with nothing set.
    candidate.eligible = flag(c, "eligible", false);
    candidate.visible = flag(c, "visible", false);
    candidate.minimized = flag(c, "minimized", false);
    candidate.keeps_loop = flag(c, "keeps_loop", false);
    candidates.push_back(candidate);
  }
  // Each entry adds exactly one candidate, in order, so the index also counts positions in the
  // input list. The test asks whether there is a target at all, so index 0 is printed as 0 and not
  // as null.
  const auto t = vorn::platform::reopen::target(candidates);
  return t ? "{\"target\":" + std::to_string(*t) + "}" : "{\"target\":null}";
}

}  // namespace

namespace platform_probe {

// No state has to be set up around these modes: place and menu reset the shared server for each
// line, and reopen works from its line alone.
int place_mode(std::istream& in, std::ostream& out) { return each_line(in, out, "place", place); }
int menu_mode(std::istream& in, std::ostream& out) { return each_line(in, out, "menu", menu); }
int reopen_mode(std::istream& in, std::ostream& out) { return each_line(in, out, "reopen", reopen); }

}  // namespace platform_probe
