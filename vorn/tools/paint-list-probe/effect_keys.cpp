/*
 * Turns the effect keys of a JSON document into changes on an element, and gathers in an Effects
 * value what has to wait for the runtime. The two key readers answer nullopt for a key that is not
 * theirs, an error message for a bad value, and success once the value is stored. Object values go
 * through one member walker that stops at the first failure. Viewports and scroll offsets are
 * collected separately, so they may be read in either order; check_effects matches them by key
 * path when both lists are complete. apply_effects needs a laid-out tree, because it derives the
 * scroll limits from the boxes.
 */
#include "vorn/tools/paint-list-probe/effect_keys.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vorn-motion/src/looping.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/sticky.h"
#include "vorn/tools/paint-list-probe/values.h"

namespace vorn::tools::paint_list_probe {

using json::Json;

namespace {

using Done = std::expected<void, std::string>;
// Named here so that in a unity build, where another file's private `number` may come first,
// lookup from this namespace still finds the document readers' one.
using paint_list_probe::number;

// Walks the members of an object value, refusing a member the reader does not take.
template <class F>
Done each_effect_member(const Json& v, std::string_view where, std::string_view form, F&& read) {
  // `form` is used just for a value that is not an object; errors about a single member are worded
  // by `read`.
  if (!v.is_object()) return bad(where, form);
  for (const auto& [name, x] : v.items()) {
    // The dotted name makes an error point at the member: "loop" and "period" give "loop.period".
    const std::string at = fmt::format("{}.{}", where, name);
    // Members come in the object's iteration order, so a reader must not count on one member being
    // seen before another. Checks that need several members belong after the walk.
    auto done = read(name, x, at);
    if (!done) return done;
  }
  return {};
}

// `at` is already the full dotted name, so the first argument stays empty.
Done unknown_effect_key(std::string_view at) { return Error(json::unknown_key("", at)); }

// Joins the value readers, which return a value or a message, to the Done form the member lambdas
// return. On failure `into` is left alone and keeps its default.
template <class T>
Done store_read(std::expected<T, std::string> read, T& into) {
  if (!read) return Error(read.error());
  into = *read;
  return {};
}

// Puts each shadow on the element as soon as it is read, in array order. An error in the third
// item therefore leaves the first two applied, so a caller must not go on using the element after
// a failure. An empty array succeeds and changes nothing.
Done read_shadows(el::El& e, const Json& v) {
  constexpr std::string_view kForm = "an array of shadows {\"x\",\"y\",\"blur\",\"spread\",\"color\",\"inset\"}";
  if (!v.is_array()) return bad("shadows", kForm);
  for (const Json& item : v) {
    // A fresh shadow for each item: members left out keep el::Shadow's defaults, and nothing
    // carries over from the item before.
    el::Shadow s;
    // A flag is needed because a default colour cannot be told from one the document gave.
    bool has_color = false;
    auto done = each_effect_member(item, "shadows", kForm, [&](const std::string& name, const Json& x, const std::string& at) {
      if (name == "x") return store_read(number(x, at, -kLargest, kLargest), s.x);
      if (name == "y") return store_read(number(x, at, -kLargest, kLargest), s.y);
      if (name == "blur") return store_read(number(x, at, 0, kLargest), s.blur);
      if (name == "spread") return store_read(number(x, at, -kLargest, kLargest), s.spread);
      if (name == "inset") return store_read(boolean(x, at), s.inset);
      if (name == "color") {
        has_color = true;
        return store_read(colour(x, at), s.color);
      }
      return unknown_effect_key(at);
    });
    if (!done) return done;
    if (!has_color) return Error("a shadow needs \"color\"");
    // The element is moved into the builder call and the result assigned back, so the caller's
    // reference ends up holding the changed element.
    e = std::move(e).box_shadow(s);
  }
  return {};
}

// [[OFFSET, C], ...], offsets from 0 to 1, at least one stop.
Done read_stops(const Json& v, std::string_view where, std::optional<std::vector<el::GradientStop>>& into) {
  constexpr std::string_view kForm = "an array of stops [offset from 0 to 1, colour]";
  // An empty array is refused here, so a filled `into` holds at least one stop and set_gradient
  // can take an unset one to mean that "stops" was absent.
  if (!v.is_array() || v.empty()) return bad(where, kForm);
  std::vector<el::GradientStop> stops;
  for (const Json& stop : v) {
    if (!stop.is_array() || stop.size() != 2) return bad(where, kForm);
    auto offset = number(stop[0], where, 0, 1);
    // A bad offset is reported with the whole form, while a bad colour keeps the colour reader's
    // own message.
    if (!offset) return bad(where, kForm);
    auto c = colour(stop[1], where);
    if (!c) return Error(c.error());
    stops.push_back({*offset, *c});
  }
  // Handed over only when every stop was good. The order of the offsets is not checked:
  // [[1,C],[0,D]] passes and goes on to normalize_gradient_stops as written.
  into = std::move(stops);
  return {};
}

// Last step of both the linear and the radial reader. They write the same field, so when an
// element has both keys the one applied later replaces the other.
Done set_gradient(el::El& e, std::variant<el::LinearGeometry, el::RadialGeometry> geometry,
                  std::optional<std::vector<el::GradientStop>> stops, std::string_view where) {
  if (!stops) return Error(fmt::format("\"{}\" needs \"stops\"", where));
  auto gradient = el::normalize_gradient_stops(geometry, std::move(*stops));
  e.visual.cold.deref_mut().gradient = el::Owned<el::Gradient>::make(std::move(*gradient));
  return {};
}

// Collects the geometry and the stops first and builds the gradient after the walk, since "angle"
// may come after "stops". Without "angle" the geometry's default stays.
Done read_linear(el::El& e, const Json& v) {
  el::LinearGeometry g;
  std::optional<std::vector<el::GradientStop>> stops;
  auto done = each_effect_member(v, "linear_gradient", "an object {\"angle\", \"stops\"}",
                          [&](const std::string& name, const Json& x, const std::string& at) -> Done {
                            if (name == "angle") return store_read(number(x, at, -100, 100), g.angle);
                            if (name == "stops") return read_stops(x, at, stops);
                            return unknown_effect_key(at);
                          });
  if (!done) return done;
  return set_gradient(e, g, std::move(stops), "linear_gradient");
}

// Works like read_linear, with "center" and "radii" as the optional geometry.
Done read_radial(el::El& e, const Json& v) {
  el::RadialGeometry g;
  std::optional<std::vector<el::GradientStop>> stops;
  auto done = each_effect_member(v, "radial_gradient", "an object {\"center\", \"radii\", \"stops\"}",
                          [&](const std::string& name, const Json& x, const std::string& at) -> Done {
                            if (name == "center") return store_read(numbers<2>(x, at, -100, 100), g.center);
                            if (name == "radii") {
                              // The two radii are separate fields, so they are read through a
                              // temporary pair. If the read fails the zeros are copied into `g`,
                              // but the error ends the walk and `g` is dropped.
                              std::array<float, 2> r{};
                              auto read = store_read(numbers<2>(x, at, 0, kLargest), r);
                              g.radius_x = r[0];
                              g.radius_y = r[1];
                              return read;
                            }
                            if (name == "stops") return read_stops(x, at, stops);
                            return unknown_effect_key(at);
                          });
  if (!done) return done;
  return set_gradient(e, g, std::move(stops), "radial_gradient");
}

// {"width", "offset", "color"}: an outline or a focus ring.
std::expected<el::focus::Ring, std::string> read_ring(const Json& v, std::string_view where) {
  // Width and offset keep the Ring defaults when left out; only the colour is required.
  el::focus::Ring ring;
  bool has_color = false;
  auto done = each_effect_member(v, where, "an object {\"width\", \"offset\", \"color\"}",
                          [&](const std::string& name, const Json& x, const std::string& at) -> Done {
                            if (name == "width") return store_read(number(x, at, 0, 1000), ring.width);
                            if (name == "offset") return store_read(number(x, at, -1000, 1000), ring.offset);
                            if (name == "color") {
                              has_color = true;
                              return store_read(colour(x, at), ring.color);
                            }
                            return unknown_effect_key(at);
                          });
  if (!done) return Error(done.error());
  // `where` is the document key, so the same reader words its message for "outline" or for
  // "focus_ring".
  if (!has_color) return Error(fmt::format("\"{}\" needs \"color\"", where));
  return ring;
}

// Splits the value in two: the axis goes to the element, the edge fade to `effects` under the
// element's key path, since the runtime keeps fades by node.
Done read_scroll_viewport(el::El& e, const Json& v, std::string_view path, Effects& effects) {
  float edge_fade = 0;
  // Index into `names` below: 0 vertical, 1 horizontal, 2 both. An empty object thus gives a
  // vertical viewport with no fade.
  uint8_t axis = 0;
  auto done = each_effect_member(v, "scroll_viewport", "an object {\"axes\", \"edge_fade\"}",
                          [&](const std::string& name, const Json& x, const std::string& at) -> Done {
                            if (name == "edge_fade") return store_read(number(x, at, 0, 1000), edge_fade);
                            if (name != "axes") return unknown_effect_key(at);
                            const auto axes = string(x, at);
                            const std::array<std::string_view, 3> names{"vertical", "horizontal", "both"};
                            // A value that is not a string also ends up at names.end(), so a wrong
                            // type and an unknown word get the same message, and *axes is read
                            // only when it is there.
                            const auto found = axes ? std::find(names.begin(), names.end(), *axes) : names.end();
                            if (found == names.end()) return bad(at, "\"vertical\", \"horizontal\" or \"both\"");
                            axis = uint8_t(found - names.begin());
                            return {};
                          });
  if (!done) return done;
  e.rare.deref_mut().scroll = false;  // a viewport that does not stick to its end
  e.rare.deref_mut().scroll_axis = axis;
  // Recorded only after the whole value was read. check_effects and apply_effects both look
  // viewports up in this list.
  effects.viewports.emplace_back(path, edge_fade);
  return {};
}

// {"edge": "top" | "bottom" | "leading", "inset": N, "far_edge": bool}: pinned in its viewport.
Done read_sticky(el::El& e, const Json& v) {
  el::sticky::Sticky s;
  auto done = each_effect_member(v, "sticky", "an object {\"edge\", \"inset\", \"far_edge\"}",
                                 [&](const std::string& name, const Json& x, const std::string& at) -> Done {
                                   if (name == "inset") return store_read(number(x, at, -10000, 10000), s.inset);
                                   if (name == "far_edge") return store_read(boolean(x, at), s.far_edge);
                                   if (name != "edge") return unknown_effect_key(at);
                                   const auto edge = string(x, at);
                                   const std::array<std::string_view, 3> names{"top", "bottom", "leading"};
                                   const auto found = edge ? std::find(names.begin(), names.end(), *edge) : names.end();
                                   if (found == names.end()) return bad(at, "\"top\", \"bottom\" or \"leading\"");
                                   // The position in `names` is the stored code: "top" 0, "bottom"
                                   // 1, "leading" 2. Reordering the names would change what a
                                   // document means.
                                   s.edge = uint8_t(found - names.begin());
                                   return {};
                                 });
  if (!done) return done;
  e.rare.deref_mut().sticky = el::sticky::pinned(s);
  return {};
}

// Finds "kind" before walking the members, because the kind decides which other names are allowed
// and the walk may reach "kind" last.
std::expected<vorn_motion::looping::LoopSpec, std::string> read_loop(const Json& v) {
  namespace looping = vorn_motion::looping;
  if (!v.is_object()) return bad("loop", "an object {\"kind\", \"period\", \"delay\", ...}");
  const auto kind_at = v.find("kind");
  if (kind_at == v.end()) return Error("\"loop\" needs \"kind\"");
  const auto kind = string(*kind_at, "loop.kind");
  looping::LoopSpec spec;
  if (kind && *kind == "pulse") spec.kind = looping::Pulse{};
  else if (kind && *kind == "spin") spec.kind = looping::Spin{};
  else if (kind && *kind == "float") spec.kind = looping::Float{};
  else if (kind && *kind == "keyframes") spec.kind = looping::Keyframes{};
  else return bad("loop.kind", "\"pulse\", \"spin\", \"float\" or \"keyframes\"");
  auto vec2 = [](const Json& x, const std::string& at, vorn_motion::value::Vec2& into) -> Done {
    auto p = numbers<2>(x, at, -kLargest, kLargest);
    if (!p) return Error(p.error());
    into = {(*p)[0], (*p)[1]};
    return {};
  };
  // The form text is empty because `v` was already found to be an object above, so the walker
  // cannot need it.
  auto done = each_effect_member(v, "loop", "", [&](const std::string& name, const Json& x, const std::string& at) -> Done {
    // Already read; it is accepted here so that it does not count as an unknown member.
    if (name == "kind") return {};
    if (name == "period" || name == "delay") {
      // A period has to be above zero, so it starts at 0.001, while a delay of 0 is fine. Both end
      // at 3600.
      auto t = number(x, at, name == "period" ? 0.001 : 0, 3600);
      if (!t) return Error(t.error());
      (name == "period" ? spec.period : spec.delay) = *t;
      return {};
    }
    // The same name can mean different things: "from" is one number for a pulse and a pair for a
    // float. A name that does not belong to the chosen kind, such as "from" on a spin, falls
    // through to the unknown-key error.
    if (auto* p = std::get_if<looping::Pulse>(&spec.kind)) {
      if (name == "from") return store_read(number(x, at, -kLargest, kLargest), p->from);
      if (name == "to") return store_read(number(x, at, -kLargest, kLargest), p->to);
    } else if (auto* f = std::get_if<looping::Float>(&spec.kind)) {
      if (name == "from") return vec2(x, at, f->from);
      if (name == "to") return vec2(x, at, f->to);
    } else if (auto* k = std::get_if<looping::Keyframes>(&spec.kind)) {
      if (name == "cycle") return store_read(number(x, at, 0.001, 3600), k->cycle);
      if (name == "rate") return store_read(number(x, at, 0, 1000), k->extra);
      if (name == "rest") return store_read(number(x, at, -kLargest, kLargest), k->rest_value);
      if (name == "points") {
        constexpr std::string_view kForm = "an array of points [x from 0 to 1, y] in ascending x";
        if (!x.is_array() || x.empty()) return bad(at, kForm);
        for (const Json& point : x) {
          auto xy = numbers<2>(point, at, -kLargest, kLargest);
          // numbers<2> applies one range to both values, so x is narrowed to 0 to 1 here. Equal x
          // values are allowed, which lets a curve jump: [[0,0],[0.5,1],[0.5,0]] passes,
          // [[0.5,1],[0.4,0]] does not. The empty() test comes before back(), which needs an
          // element.
          if (!xy || (*xy)[0] < 0 || (*xy)[0] > 1 || (!k->points.empty() && (*xy)[0] < k->points.back().x))
            return bad(at, kForm);
          k->points.push_back({(*xy)[0], (*xy)[1]});
        }
        return {};
      }
    }
    return unknown_effect_key(at);
  });
  if (!done) return Error(done.error());
  // An empty "points" array was refused during the walk, so no points here means the member was
  // left out.
  if (const auto* k = std::get_if<looping::Keyframes>(&spec.kind); k && k->points.empty())
    return Error("a \"keyframes\" loop needs \"points\"");
  return spec;
}

}  // namespace

// Tests the key against each known name in turn. Only "scroll_viewport" adds to `effects`; the
// other keys change the element alone.
std::optional<std::expected<void, std::string>> apply_effect_key(el::El& e, std::string_view key, const Json& v,
                                                                 std::string_view path, Effects& effects) {
  // A lambda rather than a reference, so mutable access to the cold part is asked for only by the
  // keys that use it.
  auto cold = [&]() -> el::visual::VisualCold& { return e.visual.cold.deref_mut(); };
  if (key == "shadows") return read_shadows(e, v);
  if (key == "gradient") {
    std::array<color::Color, 2> pair{};
    std::array<bool, 2> has{};
    auto done = each_effect_member(v, key, "an object {\"top\", \"bottom\"}",
                            [&](const std::string& name, const Json& x, const std::string& at) -> Done {
                              if (name != "top" && name != "bottom") return unknown_effect_key(at);
                              // Slot 0 is the top colour and slot 1 the bottom one, in `pair` and
                              // `has` alike.
                              const size_t k = name == "top" ? 0 : 1;
                              has[k] = true;
                              return store_read(colour(x, at), pair[k]);
                            });
    if (!done) return done;
    if (!has[0] || !has[1]) return Error("\"gradient\" needs \"top\" and \"bottom\"");
    // A separate field from the one the linear and radial gradients share, so this key does not
    // replace theirs.
    cold().fill_gradient = el::Owned<std::array<color::Color, 2>>::make(pair);
    return Done{};
  }
  if (key == "linear_gradient") return read_linear(e, v);
  if (key == "radial_gradient") return read_radial(e, v);
  // Both keys take the same object; they differ only in where the finished ring goes.
  if (key == "outline" || key == "focus_ring") {
    auto ring = read_ring(v, key);
    if (!ring) return Error(ring.error());
    if (key == "outline") e = std::move(e).outline(ring->width, ring->offset, ring->color);
    else e.focus_mut().ring = *ring;
    return Done{};
  }
  if (key == "ring_within") return store_read(boolean(v, key), e.focus_mut().ring_within);
  if (key == "no_focus_ring") {
    // Only `true` is taken. `false` is an error instead of being silently ignored.
    if (!v.is_boolean() || !v.get<bool>()) return bad(key, "true");
    e = std::move(e).no_focus_ring();
    return Done{};
  }
  if (key == "backdrop_blur") return store_read(number(v, key, 0, 1000), cold().backdrop_blur);
  if (key == "cache") {
    // Refuses negative numbers and fractions such as 2.5, so the conversion to uint64_t below
    // keeps the value exactly.
    if (!v.is_number_unsigned()) return bad(key, "an integer from 0");
    // 0 is an accepted key, so the mark, not the key's value, records that a cached layer was
    // asked for.
    e.visual.marks.cache_layer = 1;
    cold().layer_key = v.get<uint64_t>();
    return Done{};
  }
  if (key == "clip_fade") {
    auto fade = numbers<4>(v, key, -1000, 1000);
    if (!fade) return Error(fade.error());
    cold().edge_fade = *fade;
    return Done{};
  }
  if (key == "scroll_viewport") return read_scroll_viewport(e, v, path, effects);
  if (key == "sticky") return read_sticky(e, v);
  if (key == "loop") {
    auto spec = read_loop(v);
    if (!spec) return Error(spec.error());
    e = std::move(e).loop_motion(std::move(*spec));
    return Done{};
  }
  if (key == "material") {
    // The system material behind the element; the element stores its kind + 1.
    if (!v.is_string()) return bad(key, "\"glass\", \"visual_effect\" or \"none\"");
    const std::string kind = v.get<std::string>();
    // 0 stands for no material, so "none" also clears one set earlier, and the real kinds start at
    // 1.
    if (kind == "glass") e.rare.deref_mut().material = 1;
    else if (kind == "visual_effect") e.rare.deref_mut().material = 2;
    else if (kind == "none") e.rare.deref_mut().material = 0;
    else return bad(key, "\"glass\", \"visual_effect\" or \"none\"");
    return Done{};
  }
  if (key == "help_above") {
    bool above = false;
    if (auto read = store_read(boolean(v, key), above); !read) return read;
    // Written for `false` too, so the key can clear the flag as well as set it.
    e.rare.deref_mut().flags[el::El::kHelpAbove] = above ? 1 : 0;
    return Done{};
  }
  // Tells the caller that the key is not an effect key, which is different from a failure.
  return std::nullopt;
}

std::optional<std::expected<void, std::string>> read_effect_state(std::string_view key, const Json& v,
                                                                  Effects& effects) {
  if (key == "help_native") return store_read(boolean(v, "state.help_native"), effects.help_native);
  if (key != "scroll") return std::nullopt;
  // The member names here are key paths, not fixed words, so none can be refused yet;
  // check_effects compares them with the viewports later.
  return each_effect_member(v, "state.scroll", "an object {key path: [x, y]}",
                     [&](const std::string& path, const Json& x, const std::string& at) -> Done {
                       // Negative offsets are refused. The far limit is unknown until layout, so
                       // the upper bound is only the general one.
                       auto offset = numbers<2>(x, at, 0, kLargest);
                       if (!offset) return Error(offset.error());
                       effects.scroll.emplace_back(path, *offset);
                       return {};
                     });
}

// Has to wait for the whole document, since "state" may be read before the element that makes a
// path a viewport. Paths must match exactly, and the first one without a viewport is reported.
std::expected<void, std::string> check_effects(const Effects& effects) {
  for (const auto& [path, offset] : effects.scroll) {
    const bool viewport = std::any_of(effects.viewports.begin(), effects.viewports.end(),
                                      [&](const auto& v) { return v.first == path; });
    if (!viewport) return Error(fmt::format("\"state.scroll\" names \"{}\", which is no scroll viewport", path));
  }
  return {};
}

void apply_effects(runtime::Runtime& rt, const Effects& effects) {
  // Set on every call, so a document without "help_native" turns native mode off.
  rt.help.native_mode = effects.help_native;
  for (const auto& [path, width] : effects.viewports) {
    const auto id = rt.tree.node_ids.find(path);
    // A path without a node in the tree is skipped, and the remaining viewports are still handled.
    if (id == rt.tree.node_ids.end()) continue;
    // A width of 0 adds no entry.
    if (width > 0) rt.paint.scroll_edge_fades[id->second] = width;
    // The largest offsets: how far the children's laid-out boxes and the far padding reach past
    // the viewport's box.
    const auto at = rt.tree.node_index.find(id->second);
    if (at == rt.tree.node_index.end()) continue;
    const size_t v = at->second;
    const auto& box = rt.tree.nodes[v].layout_result;  // x0, y0, x1, y1, ..., insets l, t, r, b
    // Starting from the viewport's own far edges keeps both limits from going below 0. With a box
    // from 0 to 200, right padding 10 and a child ending at 290, right is 300 and max_x 100; a
    // child ending at 150 gives 160, so right stays 200 and max_x is 0.
    float right = box[2], bottom = box[3];
    // The scan starts behind the viewport and so relies on children following their parent in
    // `nodes`. Only direct children count; a grandchild reaching further out does not widen the
    // range.
    for (size_t c = v + 1; c < rt.tree.nodes.size(); ++c) {
      if (rt.tree.nodes[c].parent != v) continue;
      // Entries 10 and 11 of the layout result are the right and bottom insets.
      right = std::max(right, rt.tree.nodes[c].layout_result[2] + box[10]);
      bottom = std::max(bottom, rt.tree.nodes[c].layout_result[3] + box[11]);
    }
    runtime::types::ScrollState& state = rt.scrolling.states[id->second];
    state.max_x = right - box[2];
    state.max_y = bottom - box[3];
    // A viewport that no offset names still gets its limits, and its offsets stay as the state had
    // them. If a path were listed twice, the later entry would win.
    for (const auto& [named, offset] : effects.scroll) {
      if (named != path) continue;
      state.offset_x = offset[0];
      state.offset_y = offset[1];
    }
  }
}

}  // namespace vorn::tools::paint_list_probe
