/*
 * Turns a JSON line into a call on the framework's link, pop-up, title bar, tool tip or cursor
 * code and builds the JSON answer by hand. Each mode passes a per-line function to each_line, and
 * the readers at the top throw BadLine when a value has the wrong shape. An input the framework
 * itself refuses is an ordinary answer instead. The link, popup and chrome modes start afresh on
 * each line, while tips and cursor own state that lives for the whole run, so there the order of
 * the lines matters.
 */
#include "vorn/tools/platform-probe/integration_modes.h"

#include <cmath>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/input_file.h"
#include "base/src/json_strict.h"
#include "sys/native_ui/tool_tip_view.h"
#include "vorn/src/services/cursor/image_cursors.h"
#include "vorn/src/view/el/tx_requests.h"
#include "vorn/src/services/open_url/open_url.h"
#include "vorn/src/services/platform/native_help.h"
#include "vorn/src/core/titlebar/titlebar.h"
#include "vorn/tools/platform-probe/probe_lines.h"

namespace platform_probe {

namespace {

using Json = vorn::json::Json;


// Returns the string already quoted and escaped, ready to be joined into an answer. The replace
// handler writes U+FFFD for bytes that are not valid UTF-8, where the default one would throw.
std::string text(const std::string& s) { return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace); }
std::string num(double v) { return fmt::format("{:.2f}", v); }


// The result refers into j, so j must outlive it. A value that is not an object gets the same
// message as a missing key.
const Json& field(const Json& j, const char* key) {
  if (!j.is_object() || !j.contains(key)) throw BadLine(std::string("expected the key \"") + key + "\"");
  return j.at(key);
}

// JSON has no literal for infinity or NaN, so a line spells them as strings to pass such values
// on. Any other string, "12" included, falls through to the throw.
float number_of(const Json& j, const char* what) {
  if (j.is_number()) return j.get<float>();
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s == "inf") return std::numeric_limits<float>::infinity();
    if (s == "-inf") return -std::numeric_limits<float>::infinity();
    if (s == "nan") return std::numeric_limits<float>::quiet_NaN();
  }
  throw BadLine(std::string("expected a number for ") + what);
}

// The fallback stands in only for an absent key. A key that is present with null or another wrong
// kind still throws.
float number_or(const Json& j, const char* key, float fallback) {
  return j.is_object() && j.contains(key) ? number_of(j.at(key), key) : fallback;
}

std::string string_of(const Json& j, const char* what) {
  if (!j.is_string()) throw BadLine(std::string("expected a string for ") + what);
  return j.get<std::string>();
}

template <size_t N>
std::array<float, N> numbers_of(const Json& j, const char* what) {
  // The count must match exactly: [1,2,3] where two numbers are wanted is refused, not cut short.
  if (!j.is_array() || j.size() != N) throw BadLine(fmt::format("expected {} numbers for {}", N, what));
  std::array<float, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = number_of(j[i], what);
  return out;
}

// --- link ---

std::string error_name(vorn::open_url::OpenUrlError::Kind kind) {
  using Kind = vorn::open_url::OpenUrlError::Kind;
  // There is no default case, so a compiler that warns about unhandled enumerators can point at a
  // newly added kind. The return after the switch covers values outside the four.
  switch (kind) {
    case Kind::Empty: return "empty";
    case Kind::Invalid: return "invalid";
    case Kind::Scheme: return "scheme";
    case Kind::Failed: return "failed";
  }
  return "failed";
}

// A refusal carries both the short kind name, for matching, and the text that the error displays.
std::string refusal(const vorn::open_url::OpenUrlError& e) {
  return "{\"error\":" + text(error_name(e.kind())) + ",\"display\":" + text(e.display()) + "}";
}

// --- popup ---

vorn::popup_menu::PopupMenu menu_of(const Json& j);

// The key that is present decides the kind of entry: separator first, then submenu, then a plain
// item. Each kind has its own list of known keys, so the choice must come before the check.
vorn::popup_menu::Entry entry_of(const Json& j) {
  if (!j.is_object()) throw BadLine("expected an object for a menu entry");
  if (j.contains("separator")) {
    known_keys(j, "menu.items", {"separator"});
    return vorn::popup_menu::Separator{};
  }
  if (j.contains("submenu")) {
    known_keys(j, "menu.items", {"submenu", "menu"});
    // menu_of calls back into this function for the nested entries, so menus nest as deep as the
    // input does. That mutual recursion is why menu_of is declared ahead.
    return vorn::popup_menu::Submenu{string_of(j.at("submenu"), "submenu"),
                                     std::make_shared<const vorn::popup_menu::PopupMenu>(menu_of(field(j, "menu")))};
  }
  known_keys(j, "menu.items", {"id", "title", "enabled", "checked", "keyEquivalent", "symbol"});
  vorn::popup_menu::Item item{string_of(field(j, "id"), "id"), string_of(field(j, "title"), "title")};
  // The optional keys are assigned only when present, so the defaults of Item itself hold for the
  // rest.
  if (j.contains("enabled")) item.enabled = j.at("enabled").get<bool>();
  if (j.contains("checked")) item.checked = j.at("checked").get<bool>();
  if (j.contains("keyEquivalent")) item.key_equivalent = string_of(j.at("keyEquivalent"), "keyEquivalent");
  if (j.contains("symbol")) item.symbol = string_of(j.at("symbol"), "symbol");
  return item;
}

vorn::popup_menu::PopupMenu menu_of(const Json& j) {
  vorn::popup_menu::PopupMenu menu;
  known_keys(j, "menu", {"items", "selected"});
  const Json& items = field(j, "items");
  if (!items.is_array()) throw BadLine("expected an array for \"items\"");
  for (const Json& e : items) menu.items.push_back(entry_of(e));
  // A null here means the same as leaving the key out: nothing is selected.
  if (j.contains("selected") && !j.at("selected").is_null()) menu.selected = string_of(j.at("selected"), "selected");
  return menu;
}

std::string popup_line(const Json& j) {
  known_keys(j, "", {"menu", "anchor", "rect"});
  vorn::popup_menu::PopupMenu menu = menu_of(field(j, "menu"));
  const Json& anchor = field(j, "anchor");
  vorn::popup_menu::PopupAnchor at;
  std::array<float, 4> rect{};
  known_keys(anchor, "anchor", {"key", "point"});
  if (anchor.is_object() && anchor.contains("key")) {
    // An anchor by key names an element that does not exist here, so the line has to supply its
    // rectangle as well. If both key and point are given, key wins.
    at = vorn::popup_menu::PopupAnchor(string_of(anchor.at("key"), "key"));
    rect = numbers_of<4>(field(j, "rect"), "rect");
  } else if (anchor.is_object() && anchor.contains("point")) {
    const auto p = numbers_of<2>(anchor.at("point"), "point");
    at = vorn::popup_menu::PopupAnchor(vorn::popup_menu::PopupAnchor::Point{p[0], p[1]});
    // A point needs no rectangle from the line: [10,20] becomes the empty rectangle 10, 20, 0, 0.
    rect = {p[0], p[1], 0, 0};
  } else {
    throw BadLine("expected an anchor {\"key\":...} or {\"point\":[x,y]}");
  }
  const std::optional<std::string> fault = menu.fault();
  // The menu is serialised here because the call to Show::make below moves it away. The string
  // stops right after the show key, so each return has to add that value and the closing brace.
  std::string out = "{\"error\":" + (fault ? text(*fault) : "null") + ",\"json\":" + menu.to_json() + ",\"show\":";
  // A faulty menu is still echoed as JSON, but no placement is worked out for it.
  if (fault) return out + "null}";
  const auto show = vorn::popup_menu::Show::make(std::move(menu), std::move(at), rect);
  return out + "{\"positioning\":" + (show.positioning ? text(*show.positioning) : "null") + ",\"location\":[" +
         num(show.location[0]) + "," + num(show.location[1]) + "],\"min_width\":" + num(show.min_width) + "}}";
}

// --- chrome ---

vorn::titlebar::TitlebarStyle style_of(const Json& j, std::string_view where) {
  known_keys(j, where, {"lights", "x", "y", "height"});
  vorn::titlebar::TitlebarStyle s;
  // The default of 2 is the value chrome_line tests for when it decides whether a set style
  // counts.
  s.lights = uint32_t(number_or(j, "lights", 2));
  s.x = number_or(j, "x", 0);
  s.y = number_or(j, "y", 0);
  s.height = number_or(j, "height", 0);
  return s;
}

std::string chrome_line(const Json& j) {
  known_keys(j, "", {"style", "set", "requested", "hidden"});
  vorn::titlebar::Titlebar record;
  if (j.contains("set")) {
    const Json& set = j.at("set");
    known_keys(set, "set", {"height", "style"});
    if (set.contains("height")) record.set.height = number_of(set.at("height"), "height");
    if (set.contains("style")) {
      const auto s = style_of(set.at("style"), "set.style");
      // A style whose lights is 2, whether written or defaulted, leaves record.set.style as it was
      // built. Any other value stores the whole style, with x, y and height at 0 where the line
      // omits them.
      if (s.lights != 2) record.set.style = s;
    }
  }
  vorn::titlebar::LightsPlacement requested;
  if (j.contains("requested")) {
    const Json& r = j.at("requested");
    known_keys(r, "requested", {"kind", "x", "y", "flags"});
    requested.kind = uint8_t(number_or(r, "kind", 2));
    requested.x = number_or(r, "x", 0);
    requested.y = number_or(r, "y", 0);
    if (r.contains("flags")) {
      const auto f = numbers_of<2>(r.at("flags"), "flags");
      requested.flags = {uint8_t(f[0]), uint8_t(f[1])};
    }
  }
  const bool hidden = j.contains("hidden") && j.at("hidden").get<bool>();
  float leading = 0;
  const auto answer = record.headless_chrome(requested, style_of(field(j, "style"), "style"), hidden, leading).placement;
  // Read after headless_chrome has run on the record, so the answer shows the insets as that call
  // leaves them.
  const auto& in = record.insets.values;
  // Only an answer of kind 1 has its position printed. Every other kind gives null.
  const std::string lights = answer.kind == 1 ? "[" + num(answer.x) + "," + num(answer.y) + "]" : "null";
  return "{\"lights\":" + lights + ",\"insets\":[" + num(in[0]) + "," + num(in[1]) + "," + num(in[2]) + "]}";
}

// --- tips ---

struct TipsState {
  // One help object and one recording view serve the whole run, so each sync follows on from the
  // one before it.
  vorn::platform::help::NativeHelp help;
  std::shared_ptr<sys::native_ui::RecordingToolTipView> view = std::make_shared<sys::native_ui::RecordingToolTipView>();
};

std::string tips_line(TipsState& state, const Json& j) {
  known_keys(j, "", {"scale", "regions"});
  const float scale = number_or(j, "scale", 1);
  std::vector<vorn::platform::help::HelpRegion> wanted;
  const Json& regions = field(j, "regions");
  if (!regions.is_array()) throw BadLine("expected an array for \"regions\"");
  for (const Json& r : regions) {
    // A region comes as a five-element array or as an object with rect and text. An array of
    // another length is not an object either, so it ends in the throw.
    if (r.is_array() && r.size() == 5) {
      wanted.push_back({{number_of(r[0], "left"), number_of(r[1], "top"), number_of(r[2], "right"), number_of(r[3], "bottom")},
                        string_of(r[4], "text")});
    } else if (r.is_object()) {
      known_keys(r, "regions", {"rect", "text"});
      wanted.push_back({numbers_of<4>(field(r, "rect"), "rect"), string_of(field(r, "text"), "text")});
    } else {
      throw BadLine("expected a region [l,t,r,b,\"text\"]");
    }
  }
  // The full list of wanted regions is passed each time, not a difference. The answer is the
  // change that sync reports.
  const auto change = state.help.sync(state.view, scale, wanted);
  std::string out = "{\"removed\":[";
  for (size_t i = 0; i < change.removed.size(); ++i) out += (i ? "," : "") + std::to_string(change.removed[i]);
  out += "],\"added\":[";
  for (size_t i = 0; i < change.added.size(); ++i) {
    const auto& a = change.added[i];
    // The first piece is made a std::string because two string literals cannot be joined with +.
    out += std::string(i ? "," : "") + "[" + num(a.rect[0]) + "," + num(a.rect[1]) + "," + num(a.rect[2]) + "," +
           num(a.rect[3]) + "," + text(a.text) + "," + std::to_string(a.tag) + "]";
  }
  return out + "]}";
}

// --- cursor ---

// A 256 px cursor image, uncompressed and then some.
constexpr std::size_t kMaxCursorFileBytes = 1u << 20;

std::string cursor_line(std::deque<std::string>& files, vorn::cursor::ImageCursors& cache, const Json& j) {
  known_keys(j, "", {"png", "hot", "scale"});
  const std::string path = string_of(field(j, "png"), "png");
  // A regular file only, and no larger than a cursor image can be: a pipe never blocks the probe.
  auto bytes = vorn::read_input_file(path, "the cursor PNG", kMaxCursorFileBytes);
  if (!bytes) throw BadLine(bytes.error());
  // The cache keeps byte ranges, never copies: the bytes live until the probe ends.
  files.push_back(std::move(*bytes));
  const auto hot = j.contains("hot") ? numbers_of<2>(j.at("hot"), "hot") : std::array<float, 2>{};
  // Without a scale the image is asked for at 2, and without a hot spot at 0, 0.
  const float scale = j.contains("scale") ? number_of(j.at("scale"), "scale") : 2.0f;
  const vorn::cursor::CursorImage image{
      std::span(reinterpret_cast<const uint8_t*>(files.back().data()), files.back().size()), hot};
  const auto got = cache.get(image, scale);
  // A cursor that cannot be made is an answer with its reason, and the run goes on. A file that
  // cannot be read throws BadLine above.
  if (!got.cursor) return "{\"arrow\":" + text(got.error) + "}";
  const auto& c = *got.cursor;
  // Doubled braces print as single ones. The cost is four bytes a pixel, so 32 by 32 gives 4096,
  // and the cast comes first so that the product is formed in 64 bits.
  return fmt::format("{{\"w\":{},\"h\":{},\"hot\":[{},{}],\"cost\":{}}}", c.width, c.height, c.hot[0], c.hot[1],
                     uint64_t(c.width) * c.height * 4);
}

}  // namespace

// Two steps can refuse a link: the check, then the making of the argument to open. The second
// works on the normalised link that the first returned, not on the text of the line.
int link_mode(std::istream& in, std::ostream& out) {
  return each_line(in, out, "link", [](const Json& j) {
    const auto checked = vorn::open_url::check_link(string_of(j, "the link"));
    if (!checked) return refusal(checked.error());
    const auto argument = vorn::open_url::open_argument(*checked);
    if (!argument) return refusal(argument.error());
    return "{\"ok\":" + text(*checked) + ",\"open\":" + text(*argument) + "}";
  });
}

int popup_mode(std::istream& in, std::ostream& out) { return each_line(in, out, "popup", popup_line); }

int chrome_mode(std::istream& in, std::ostream& out) { return each_line(in, out, "chrome", chrome_line); }

int tips_mode(std::istream& in, std::ostream& out) {
  TipsState state;
  return each_line(in, out, "tips", [&](const Json& j) { return tips_line(state, j); });
}

int cursor_mode(std::istream& in, std::ostream& out) {
  // A deque leaves its elements in place as it grows, so the spans into earlier files stay valid.
  // With a vector, growth would move the strings, and short ones would change address. It is
  // declared before the cache so that it is destroyed after it.
  std::deque<std::string> files;
  vorn::cursor::ImageCursors cache;
  return each_line(in, out, "cursor", [&](const Json& j) { return cursor_line(files, cache, j); });
}

}  // namespace platform_probe
