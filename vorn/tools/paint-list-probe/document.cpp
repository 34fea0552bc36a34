/*
 * Reads a whole probe document from JSON into a Document, failing at the first key or value it
 * does not accept. read_document walks the top-level keys and hands the tree to read_element,
 * which calls itself for children and offers each "paint" key to the content reader, the effect
 * reader and then apply_paint. One Content and one Effects are passed by reference through the
 * tree, and the effects also through read_state, so they gather what the whole document says.
 * Checks that involve several keys wait until all keys are read, because JSON keys may come in any
 * order.
 */
#include "vorn/tools/paint-list-probe/document.h"

#include <cmath>
#include <functional>
#include <string_view>

#include <fmt/format.h>

#include "vorn-layout/tools/fixture.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/commit/key_path.h"
#include "vorn/src/core/handler_states/states.h"
#include "vorn/tools/paint-list-probe/values.h"

namespace vorn::tools::paint_list_probe {

using json::Json;

namespace {

// Applies one "paint" key to the element; `text` is whether the element shows text.
std::expected<void, std::string> apply_paint(el::El& e, std::string_view key, const Json& v) {
  el::visual::Visual& vis = e.visual;
  // Reached through a lambda so that deref_mut runs only in the branches that write one of the
  // cold fields.
  auto cold = [&]() -> el::visual::VisualCold& { return vis.cold.deref_mut(); };
  auto text = [&](std::string_view what) -> std::expected<el::text_spec::TextSpec*, std::string> {
    if (!e.text) return Error(fmt::format("\"{}\" needs \"text\"", what));
    return &e.text_mut();
  };
// Returns from apply_paint on error, otherwise binds `decl` to the value held in a second variable
// named with a trailing underscore. It expands to several statements, so it needs a braced block
// and a name not yet used in that block.
#define TRY(decl, expr)            \
  auto decl##_ = (expr);           \
  if (!decl##_) return Error(decl##_.error()); \
  const auto& decl = *decl##_
  if (key == "fill") {
    TRY(c, colour(v, key));
    vis.fill = c;
  } else if (key == "border_width") {
    TRY(w, number(v, key, 0, 1000));
    vis.border_width = w;
  } else if (key == "border_color") {
    TRY(c, colour(v, key));
    vis.border_color = c;
  } else if (key == "border_bottom_color") {
    TRY(c, colour(v, key));
    cold().border_bottom_color = c;
  } else if (key == "border_dash") {
    TRY(d, numbers<2>(v, key, 0, 1000));
    cold().border_dash = d;
  } else if (key == "radius") {
    // A single number sets all four corners, so 8 becomes {8, 8, 8, 8}; anything else has to be an
    // array of four.
    if (v.is_number()) {
      TRY(r, number(v, key, 0, kLargest));
      vis.radii = {r, r, r, r};
    } else {
      TRY(r, numbers<4>(v, key, 0, kLargest));
      vis.radii = r;
    }
  } else if (key == "continuous") {
    TRY(b, boolean(v, key));
    vis.marks.continuous = b ? 1 : 0;
  } else if (key == "opacity") {
    TRY(o, number(v, key, 0, 1));
    vis.opacity = o;
  } else if (key == "scale") {
    TRY(k, number(v, key, 0, 100));
    vis.scale = k;
  } else if (key == "origin") {
    TRY(o, numbers<2>(v, key, -100, 100));
    cold().origin = o;
  } else if (key == "rotation") {
    TRY(a, number(v, key, -100, 100));
    vis.rotation = a;
  } else if (key == "blur") {
    TRY(b, number(v, key, 0, 1000));
    vis.blur = b;
  } else if (key == "clip_rounded") {
    TRY(r, number(v, key, 0, kLargest));
    e = std::move(e).clip_rounded(r);
  } else if (key == "hover_color") {
    TRY(c, colour(v, key));
    vis.hover_color = c;
  } else if (key == "press_color") {
    TRY(c, colour(v, key));
    vis.press_color = c;
  } else if (key == "effect") {
    if (!v.is_object()) return bad(key, "an object {\"amount\", \"params\", \"flag\"}");
    // Keys left out keep the slot's defaults. The slot is stored after all its keys have been read
    // and replaces the previous one whole.
    el::effect::EffectSlot slot;
    for (const auto& [k, x] : v.items()) {
      if (k == "amount") {
        TRY(a, number(x, "effect.amount", 0, 1000));
        slot.amount = a;
      } else if (k == "params") {
        TRY(p, numbers<4>(x, "effect.params", -kLargest, kLargest));
        slot.params = p;
      } else if (k == "flag") {
        TRY(f, boolean(x, "effect.flag"));
        slot.flag = f;
      } else {
        return Error(json::unknown_key("effect", k));
      }
    }
    cold().effect = slot;
  } else if (key == "text_color") {
    TRY(c, colour(v, key));
    // The value is checked before the element, so a malformed colour is reported even where there
    // is no text to apply it to.
    TRY(spec, text(key));
    spec->color = c;
    spec->color_set = true;
  } else if (key == "font_size") {
    TRY(size, number(v, key, 1, 1000));
    TRY(spec, text(key));
    spec->font.size = size;
  } else if (key == "focusable") {
    TRY(b, boolean(v, key));
    e = std::move(e).focusable(b);
  } else if (key == "on_press") {
    TRY(b, boolean(v, key));
    // The handler does nothing when called; it is there so that the element has one. A value of
    // false is accepted and installs none.
    if (b) e = std::move(e).set_press(el::make_callback<void(states::States&, el::tx::Tx&)>([](states::States&, el::tx::Tx&) {}));
  } else if (key == "help") {
    TRY(h, string(v, key));
    e = std::move(e).help(h);
  } else {
    // This is the last reader a "paint" key is offered to, so a name that gets here unmatched is
    // an error.
    return Error(json::unknown_key("paint", key));
  }
#undef TRY
  return {};
}

// `parent` is the parent's key path and `index` the element's place among its siblings.
std::expected<el::El, std::string> read_element(const Json& j, int depth, std::string_view parent, size_t index,
                                                Content& content, Effects& effects) {
  // The root has depth 0, so the deepest level accepted is one less than the limit. Checking first
  // bounds the recursion before any work is done on the element.
  if (depth >= vorn_layout::tools::kMaxDocumentDepth) return Error("the tree is nested too deeply");
  if (!j.is_object()) return Error("an element must be an object");
  // The path is needed before the main loop, since paint keys and children use it and may come
  // before "key" in the object. A key that is not a string counts as absent here and is refused in
  // the loop below.
  const auto key_at = j.find("key");
  const std::string path = runtime::flatten::node_path(
      parent, key_at != j.end() && key_at->is_string() ? std::optional(key_at->get<std::string>()) : std::nullopt, index);
  // The text or input comes first: "paint" keys for text apply to it.
  el::El e = el::group();
  if (const auto t = j.find("text"); t != j.end()) {
    if (!t->is_string()) return bad("text", "a string");
    e = el::text(t->get<std::string>());
  }
  if (const auto input = j.find("input"); input != j.end()) {
    if (e.text) return Error("an element has \"text\" or \"input\", not both");
    auto made = read_input(*input);
    if (!made) return made;
    e = std::move(*made);
  }
  for (const auto& [key, value] : j.items()) {
    if (key == "text" || key == "input") continue;
    if (key == "key") {
      if (!value.is_string() || value.get<std::string>().empty()) return bad(key, "a non-empty string");
      e = std::move(e).key(value.get<std::string>());
    } else if (key == "style") {
      auto style = vorn_layout::tools::read_style(value);
      if (!style) return Error(style.error());
      e.style = vorn_layout::style::CompactStyle::from_style(std::move(*style));
    } else if (key == "paint") {
      if (!value.is_object()) return bad(key, "an object");
      for (const auto& [name, v] : value.items()) {
        // The first two readers answer nullopt for a key that is not theirs. apply_paint gives a
        // plain result, which fills the optional, so `done` holds a value by the time it is
        // checked. A new content or effect key therefore takes precedence over a paint key of the
        // same name.
        auto done = apply_content_key(e, name, v, path, content);
        if (!done) done = apply_effect_key(e, name, v, path, effects);
        if (!done) done = apply_paint(e, name, v);
        if (!*done) return Error(done->error());
      }
    } else if (key == "children") {
      if (!value.is_array()) return bad(key, "an array");
      std::vector<el::El> children;
      for (const Json& c : value) {
        // The number of children read so far is the index of the next one: the third child sees a
        // size of 2. It goes into the key path, so it has to match the child's place among its
        // siblings.
        auto child = read_element(c, depth + 1, path, children.size(), content, effects);
        if (!child) return child;
        children.push_back(std::move(*child));
      }
      e = std::move(e).children(std::move(children));
    } else {
      return Error(json::unknown_key("", key));
    }
  }
  return e;
}

std::expected<State, std::string> read_state(const Json& j, Effects& effects) {
  if (!j.is_object()) return bad("state", "an object");
  State s;
  for (const auto& [key, value] : j.items()) {
    // Effect keys are tried first and write to the shared effects; a key that reader does not
    // claim falls through to the names below.
    if (auto done = read_effect_state(key, value, effects)) {
      if (!*done) return Error(done->error());
    } else if (key == "pointer") {
      auto p = numbers<2>(value, "state.pointer", -kLargest, kLargest);
      if (!p) return Error(p.error());
      s.pointer = *p;
    } else if (key == "hovered" || key == "pressed" || key == "focused") {
      // The path is stored as text without being looked up, because "state" may be read before
      // "root".
      auto path = string(value, "state." + key);
      if (!path) return Error(path.error());
      (key == "hovered" ? s.hovered : key == "pressed" ? s.pressed : s.focused) = *path;
    } else if (key == "focus_visible") {
      auto b = boolean(value, "state.focus_visible");
      if (!b) return Error(b.error());
      s.focus_visible = *b;
    } else {
      return Error(json::unknown_key("state", key));
    }
  }
  return s;
}

}  // namespace

std::optional<color::Color> read_color(std::string_view hex) {
  if (hex.size() != 7 && hex.size() != 9) return std::nullopt;
  if (hex[0] != '#') return std::nullopt;
  // Alpha starts at 1, so the six-digit form gives an opaque colour.
  std::array<float, 4> c{0, 0, 0, 1};
  // Each step covers the two digits after position i, and i / 2 is the channel. "#rrggbb" has 7
  // characters and gives i = 0, 2, 4; the longer form adds i = 6 for alpha.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    unsigned byte = 0;
    for (const char ch : hex.substr(i + 1, 2)) {
      const int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                  : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
      if (d < 0) return std::nullopt;
      byte = byte * 16 + unsigned(d);
    }
    // The digits "80" make 8 * 16 + 0 = 128, or about 0.502. As alpha that value stays, while as a
    // colour channel the step below takes it to about 0.216.
    c[i / 2] = float(byte) / 255.0f;
  }
  // The colour channels leave the sRGB curve; alpha is linear already.
  for (size_t k = 0; k < 3; ++k)
    c[k] = c[k] <= 0.04045f ? c[k] / 12.92f : float(std::pow((c[k] + 0.055) / 1.055, 2.4));
  return color::Color{c[0], c[1], c[2], c[3]};
}

std::expected<Document, std::string> read_document(const Json& j) {
  if (!j.is_object()) return Error("the document must be an object");
  Document doc;
  // Presence is tracked separately from the values, so that a missing key is reported as such and
  // not as a size of zero.
  bool has_width = false, has_height = false, has_root = false;
  for (const auto& [key, value] : j.items()) {
    if (key == "width" || key == "height") {
      auto v = number(value, key, 1, 8192);
      if (!v) return Error(v.error());
      (key == "width" ? doc.width : doc.height) = *v;
      (key == "width" ? has_width : has_height) = true;
    } else if (key == "scale") {
      auto v = number(value, key, 0.25, 4);
      if (!v) return Error(v.error());
      doc.scale = *v;
    } else if (key == "dark" || key == "srgb_blend" || key == "dilate") {
      auto v = boolean(value, key);
      if (!v) return Error(v.error());
      (key == "dark" ? doc.dark : key == "srgb_blend" ? doc.srgb_blend : doc.dilate) = *v;
    } else if (key == "state") {
      auto s = read_state(value, doc.effects);
      if (!s) return Error(s.error());
      doc.state = std::move(*s);
    } else if (key == "root") {
      // The root has no parent, so it starts with an empty path, index 0 and depth 0.
      auto root = read_element(value, 0, "", 0, doc.content, doc.effects);
      if (!root) return Error(root.error());
      doc.root = std::move(*root);
      has_root = true;
    } else {
      return Error(json::unknown_key("", key));
    }
  }
  if (!has_width || !has_height || !has_root) return Error("the document needs \"width\", \"height\" and \"root\"");
  // Runs after the loop because both "state" and "root" add to the effects, in whichever order
  // they appear.
  if (auto checked = check_effects(doc.effects); !checked) return Error(checked.error());
  // Width and scale are each valid alone but may not be together: 5000 points at scale 2 would be
  // 10000 device pixels and is refused, while 4096 at scale 2 is exactly 8192 and passes.
  if (doc.width * doc.scale > 8192 || doc.height * doc.scale > 8192)
    return Error("the window must be at most 8192 device pixels a side");
  return doc;
}

}  // namespace vorn::tools::paint_list_probe
