/*
 * Turns the content keys of a probe document into state on an element, stopping at the first
 * problem with an error string that names the key. apply_content_key picks the reader for a key
 * and answers nullopt for a key it does not know, so that its caller can try other readers;
 * read_input instead builds a whole element. The Content passed along is shared by the elements of
 * a document: it collects the icon data that elements point to, the count of decoded picture bytes
 * and the draw progress. Readers of text ranges check them against the text already on the
 * element, so the text has to be in place before they run.
 */
#include "vorn/tools/paint-list-probe/content_keys.h"

#include <png.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/src/input_file.h"
#include "base/src/json_keys.h"
#include "base/src/quoted.h"
#include "vorn/src/text/edit/text_edit.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/el/shape.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/core/pixels/image_atlas.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/tools/paint-list-probe/values.h"

namespace vorn::tools::paint_list_probe {

using json::Json;

namespace {

using Done = std::expected<void, std::string>;
// The value reader, not the shortest-float writer a unity batch may also see.
using paint_list_probe::number;
using json::only_keys;

// One of `names`, as its index.
std::expected<uint8_t, std::string> one_of(const Json& v, std::string_view where,
                                           std::initializer_list<std::string_view> names) {
  // The message lists the accepted names and serves both failures, a value that is not a string
  // and a string that is not in the list.
  std::string what = "one of";
  for (std::string_view n : names) what += fmt::format(" \"{}\"", n);
  if (!v.is_string()) return bad(where, what);
  const auto at = std::find(names.begin(), names.end(), v.get<std::string>());
  if (at == names.end()) return bad(where, what);
  // The position in the list is the result, so callers depend on the order they pass: "cover" in
  // {"contain", "cover", "fill"} gives 1. Reordering a list changes what gets stored.
  return uint8_t(at - names.begin());
}

std::string field(std::string_view where, std::string_view key) { return fmt::format("{}.{}", where, key); }

// The PNG at `path` as straight-alpha RGBA rows, counted against the document's budget.
std::expected<pixels::Pixels, std::string> read_png(const std::string& path, uint64_t& decoded_bytes) {
  // The read has two stages: libpng first parses the header, the size and budget checks run on
  // that, and the pixel buffer is allocated after they pass. A small file that declares a huge
  // picture is therefore refused before memory is spent on it.
  auto file = open_input_file(path, "the PNG");
  if (!file) return Error(file.error());
  png_image image{};
  // libpng's simplified API requires the version to be set by the caller and the rest of the
  // struct to be zeroed before the first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&image, file->get()))
    return Error(fmt::format("cannot read the PNG {}: {}", vorn::quoted(path), image.message));
  if (image.width == 0 || image.height == 0 || image.width > pixels::kMaxImageSide ||
      image.height > pixels::kMaxImageSide) {
    // After a successful begin the image holds libpng state, so each early return up to the final
    // read has to free it. A failed begin and the final read release that state themselves, which
    // is why those paths have no such call.
    png_image_free(&image);
    return Error(fmt::format("the PNG {} must be 1 to {} pixels a side", vorn::quoted(path), pixels::kMaxImageSide));
  }
  // The format has to be chosen before the size is computed, because PNG_IMAGE_SIZE derives the
  // bytes per pixel from it. With RGBA a 100 by 50 picture takes 100 * 50 * 4 = 20000 bytes.
  image.format = PNG_FORMAT_RGBA;
  const uint64_t bytes = PNG_IMAGE_SIZE(image);
  // The count grows only after this check passes, so it stays at or below the limit and the
  // subtraction cannot wrap. With 200 MiB counted, a picture of 56 MiB still fits and one of 57
  // MiB does not.
  if (bytes > kMaxDecodedImageBytes - decoded_bytes) {
    png_image_free(&image);
    return Error(fmt::format("the PNG {} would take the document's pictures past {} MiB decoded", vorn::quoted(path),
                             kMaxDecodedImageBytes >> 20));
  }
  // Each read is counted, even of a path that was read before, because each one gets its own
  // buffer.
  decoded_bytes += bytes;
  std::vector<uint8_t> rgba(bytes);
  // A row stride of 0 means tightly packed rows, which matches the buffer size computed above. No
  // background is needed because the format keeps alpha, and no colour map because it is not a
  // palette format.
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    return Error(fmt::format("cannot decode the PNG {}: {}", vorn::quoted(path), image.message));
  return pixels::Pixels::make(image.width, image.height, std::move(rgba));
}

// "path" is required; "fit" and "align" change the element's settings when present and otherwise
// leave them as they were.
Done read_image(el::El& e, const Json& v, Content& content) {
  if (auto ok = only_keys(v, "image", {"path", "fit", "align"}); !ok) return ok;
  auto& cold = e.visual.cold.deref_mut();
  const auto path = v.find("path");
  if (path == v.end()) return Error("\"image\" needs \"path\"");
  auto file = string(*path, "image.path");
  if (!file) return Error(file.error());
  auto pixels = read_png(*file, content.decoded_image_bytes);
  if (!pixels) return Error(pixels.error());
  // The ImageRef is built from the shared pointer itself, so a picture needs no entry in Kept,
  // unlike an icon.
  const auto shared = std::make_shared<pixels::Pixels>(std::move(*pixels));
  cold.image = el::ImageRef{shared, shared->id(), 0};
  if (const auto fit = v.find("fit"); fit != v.end()) {
    auto mode = one_of(*fit, "image.fit", {"contain", "cover", "fill"});
    if (!mode) return Error(mode.error());
    // The three modes fold into an optional bool: "contain" (0) becomes false, "cover" (1) becomes
    // true and "fill" (2) becomes nullopt.
    cold.image_fit = *mode == 2 ? std::nullopt : std::optional<bool>(*mode == 1);
  }
  if (const auto align = v.find("align"); align != v.end()) {
    if (!align->is_array() || align->size() != 2) return bad("image.align", "an array of two alignments");
    // Entry 0 is the horizontal alignment and entry 1 the vertical one, each stored as its index,
    // so ["start", "end"] becomes 0 and 2.
    for (size_t i = 0; i < 2; ++i) {
      auto side = one_of((*align)[i], "image.align", {"start", "centre", "end"});
      if (!side) return Error(side.error());
      cold.image_align[i] = *side;
    }
  }
  return {};
}

// An icon's SVG body and design size, kept for as long as the document.
std::expected<std::pair<const std::string*, float>, std::string> read_icon_source(const Json& v, std::string_view where,
                                                                                   Kept& kept) {
  // Shared by the "icon" key and by chip icons. `where` is both the key named in errors and the
  // prefix of the field names, as in "chips.icon.svg". A missing size means 24.
  const auto svg = v.find("svg");
  if (svg == v.end()) return Error(fmt::format("\"{}\" needs \"svg\"", where));
  auto body = string(*svg, field(where, "svg"));
  if (!body) return Error(body.error());
  float size = 24;
  if (const auto s = v.find("size"); s != v.end()) {
    auto n = number(*s, field(where, "size"), 1, 1000);
    if (!n) return Error(n.error());
    size = *n;
  }
  // The returned pointer stays good while later icons are added, because a deque's push_back does
  // not move the elements it already holds. A vector would move them when it grows and leave
  // earlier icons dangling.
  kept.texts.push_back(std::move(*body));
  return std::pair{&kept.texts.back(), size};
}

// Builds a chain of pointers: the element points to the IconRecord, and the record points to the
// characters of the SVG text. Both ends live in Kept, which therefore has to outlive the element.
Done read_icon(el::El& e, const Json& v, Kept& kept) {
  if (auto ok = only_keys(v, "icon", {"svg", "size", "color", "turn"}); !ok) return ok;
  auto source = read_icon_source(v, "icon", kept);
  if (!source) return Error(source.error());
  // The record takes a raw C string, so the stored text must not be changed or moved afterwards. A
  // short string may keep its characters inside the string object, so even moving that object
  // would break the pointer.
  kept.icons.push_back(el::IconRecord{"icon", source->first->c_str(), source->second});
  auto& cold = e.visual.cold.deref_mut();
  cold.icon = &kept.icons.back();
  // White is the fallback, with the set flag left alone. A document that asks for white explicitly
  // also raises the flag, so the two cases can be told apart.
  cold.icon_color = {1, 1, 1, 1};
  if (const auto c = v.find("color"); c != v.end()) {
    auto color = colour(*c, "icon.color");
    if (!color) return Error(color.error());
    cold.icon_color = *color;
    cold.icon_color_set = true;
  }
  if (const auto t = v.find("turn"); t != v.end()) {
    auto turn = number(*t, "icon.turn", -100, 100);
    if (!turn) return Error(turn.error());
    cold.icon_turn = *turn;
  }
  return {};
}

// `least` is the smallest accepted number of points. A list that is too short and a malformed
// point get the same message, which describes the whole list and not the point that failed.
std::expected<std::vector<shape::Point>, std::string> read_points(const Json& v, std::string_view where, size_t least) {
  const std::string what = fmt::format("an array of at least {} points [x, y]", least);
  if (!v.is_array() || v.size() < least) return bad(where, what);
  std::vector<shape::Point> out;
  for (const Json& p : v) {
    auto xy = numbers<2>(p, where, -kLargest, kLargest);
    if (!xy) return bad(where, what);
    out.push_back({(*xy)[0], (*xy)[1]});
  }
  return out;
}

// Operations are appended in array order to a local shape, and the element receives it once all of
// them have been read. An empty array is accepted and sets a shape with no operations.
Done read_shape(el::El& e, const Json& v) {
  if (!v.is_array()) return bad("shape", "an array of fill and stroke operations");
  shape::Shape s;
  for (const Json& op : v) {
    if (auto ok = only_keys(op, "shape", {"op", "points", "color", "width", "closed", "round"}); !ok) return ok;
    const auto kind_at = op.find("op");
    if (kind_at == op.end()) return Error("every \"shape\" operation needs \"op\"");
    auto kind = one_of(*kind_at, "shape.op", {"fill", "stroke"});
    if (!kind) return Error(kind.error());
    const auto points_at = op.find("points");
    if (points_at == op.end()) return Error("every \"shape\" operation needs \"points\"");
    // A fill needs three points, the fewest that enclose an area, while a stroke needs two, the
    // fewest that make a line.
    auto points = read_points(*points_at, "shape.points", *kind == 0 ? 3 : 2);
    if (!points) return Error(points.error());
    color::Color color{1, 1, 1, 1};
    float width = 1;
    bool closed = false, round = false;
    // "op" and "points" were read above and match no branch here, so they pass through with `ok`
    // still holding success.
    for (const auto& [k, x] : op.items()) {
      std::expected<void, std::string> ok;
      if (k == "color") {
        auto c = colour(x, "shape.color");
        if (c) color = *c; else ok = Error(c.error());
      } else if (k == "width") {
        auto w = number(x, "shape.width", 0, 1000);
        if (w) width = *w; else ok = Error(w.error());
      } else if (k == "closed" || k == "round") {
        auto b = boolean(x, field("shape", k));
        if (b) (k == "closed" ? closed : round) = *b; else ok = Error(b.error());
      }
      if (!ok) return ok;
      // The stroke keys are refused on a fill whatever their value, so even "closed": false is an
      // error. The value is read first, so a malformed one is reported before the misplaced key.
      if (*kind == 0 && (k == "width" || k == "closed" || k == "round"))
        return Error(fmt::format("a \"shape\" fill takes no \"{}\"", k));
    }
    // The shape's builder calls consume the shape and return the extended one, hence the move out
    // and the assignment back.
    s = *kind == 0 ? std::move(s).fill(std::move(*points), color)
                   : std::move(s).stroke_with(std::move(*points), color, width, closed, round);
  }
  e = std::move(e).shape(std::move(s));
  return {};
}

// A byte range [start, end) inside a text of `length` bytes.
std::expected<std::pair<uint32_t, uint32_t>, std::string> read_range(const Json& v, std::string_view where,
                                                                     size_t length) {
  // Both ends are required. Offsets count bytes and not characters: in the UTF-8 text "é!" the "!"
  // is the range 2 to 3.
  const auto s = v.find("start"), t = v.find("end");
  if (s == v.end() || t == v.end()) return Error(fmt::format("every \"{}\" entry needs \"start\" and \"end\"", where));
  const std::string what = fmt::format("a whole number from 0 to the text's {} bytes", length);
  // Looping over pointers lets one check serve both values, and comparing the pointer with the
  // start's address tells which field to name in the error.
  for (const Json* x : {&*s, &*t})
    if (!x->is_number_integer() || x->get<int64_t>() < 0 || size_t(x->get<int64_t>()) > length)
      return bad(field(where, x == &*s ? "start" : "end"), what);
  const auto a = uint32_t(s->get<int64_t>()), b = uint32_t(t->get<int64_t>());
  // Equal ends are accepted as an empty range, so 3 to 3 passes and 4 to 3 is refused. In a text
  // of 5 bytes an end of 5 is valid, because the end is exclusive.
  if (a > b) return Error(fmt::format("a \"{}\" entry must not end before it starts", where));
  return std::pair{a, b};
}

// Reads a list of `where` entries with `read` into the text spec.
template <class F>
Done each_entry(const Json& v, std::string_view where, F&& read) {
  // Stops at the first failing entry. Entries read before it have already been appended to the
  // spec, so after an error the element is only partly filled and the caller has to drop it. An
  // empty array succeeds and adds nothing.
  if (!v.is_array()) return bad(where, "an array of objects");
  for (const Json& entry : v)
    if (auto ok = read(entry); !ok) return ok;
  return {};
}

// An optional colour field of an entry, stored when present.
Done optional_colour(const Json& entry, std::string_view where, std::string_view key,
                     std::optional<color::Color>& out) {
  // A missing key is a success that leaves `out` as it was, so whatever the caller put there acts
  // as the default.
  const auto at = entry.find(std::string(key));
  if (at == entry.end()) return {};
  auto c = colour(*at, field(where, key));
  if (!c) return Error(c.error());
  out = *c;
  return {};
}

Done read_blocks(el::text_spec::TextSpec& spec, const Json& v) {
  return each_entry(v, "blocks", [&](const Json& entry) -> Done {
    if (auto ok = only_keys(entry, "blocks", {"kind", "level"}); !ok) return ok;
    edit::model::Block block;
    if (const auto k = entry.find("kind"); k != entry.end()) {
      auto kind = one_of(*k, "blocks.kind", {"paragraph", "bullet", "numbered", "quote", "code"});
      if (!kind) return Error(kind.error());
      // The index of the name is stored as the kind, from 0 for "paragraph" to 4 for "code", so
      // this list has to keep the order of the block model's values.
      block.kind = *kind;
    }
    if (const auto l = entry.find("level"); l != entry.end()) {
      if (!l->is_number_integer() || l->get<int64_t>() < 0 || l->get<int64_t>() > 3)
        return bad("blocks.level", "a whole number from 0 to 3");
      block.level = uint8_t(l->get<int64_t>());
    }
    // An entry without keys still adds a block with the model's defaults. That keeps the list in
    // step with the paragraphs, since a block belongs to its paragraph by position.
    spec.rare.deref_mut().blocks.push_back(block);
    return {};
  });
}

Done read_highlights(el::text_spec::TextSpec& spec, const Json& v) {
  return each_entry(v, "highlights", [&](const Json& entry) -> Done {
    if (auto ok = only_keys(entry, "highlights", {"start", "end", "color", "text_color", "ring", "margin"}); !ok)
      return ok;
    // The bound is the size of the text in the spec at this moment, so the text has to be set
    // before its highlights are read.
    auto range = read_range(entry, "highlights", spec.content.size());
    if (!range) return Error(range.error());
    text::span::TextHighlight h;
    std::tie(h.start, h.end) = *range;
    std::optional<color::Color> fill;
    if (auto ok = optional_colour(entry, "highlights", "color", fill); !ok) return ok;
    // The fill is a plain colour, so a missing one becomes the default Color, while text_color is
    // optional and can stay unset.
    h.color = fill.value_or(color::Color{});
    if (auto ok = optional_colour(entry, "highlights", "text_color", h.text_color); !ok) return ok;
    if (const auto m = entry.find("margin"); m != entry.end()) {
      auto margin = number(*m, "highlights.margin", 0, 1000);
      if (!margin) return Error(margin.error());
      h.margin = *margin;
    }
    if (const auto r = entry.find("ring"); r != entry.end()) {
      if (auto ok = only_keys(*r, "highlights.ring", {"color", "width"}); !ok) return ok;
      std::optional<color::Color> ring;
      if (auto ok = optional_colour(*r, "highlights.ring", "color", ring); !ok) return ok;
      float width = 1;
      if (const auto w = r->find("width"); w != r->end()) {
        auto n = number(*w, "highlights.ring.width", 0, 1000);
        if (!n) return Error(n.error());
        width = *n;
      }
      // The presence of "ring" is what turns the ring on: without its own colour and width it is
      // opaque black and 1 wide. Without the key, h.ring is not touched.
      h.ring = std::pair{ring.value_or(color::Color{0, 0, 0, 1}), width};
    }
    spec.rare.deref_mut().highlights.push_back(std::move(h));
    return {};
  });
}

Done read_strikes(el::text_spec::TextSpec& spec, const Json& v) {
  return each_entry(v, "strikes", [&](const Json& entry) -> Done {
    if (auto ok = only_keys(entry, "strikes", {"start", "end", "color"}); !ok) return ok;
    auto range = read_range(entry, "strikes", spec.content.size());
    if (!range) return Error(range.error());
    text::span::Strike s;
    std::tie(s.start, s.end) = *range;
    // Without "color" the strike keeps its own default colour field, as nothing is written to it.
    if (auto ok = optional_colour(entry, "strikes", "color", s.color); !ok) return ok;
    spec.rare.deref_mut().strikes.push_back(s);
    return {};
  });
}

Done read_chips(el::text_spec::TextSpec& spec, const Json& v, Kept& kept) {
  return each_entry(v, "chips", [&](const Json& entry) -> Done {
    if (auto ok = only_keys(entry, "chips", {"start", "end", "color", "text_color", "icon_color", "icon"}); !ok)
      return ok;
    auto range = read_range(entry, "chips", spec.content.size());
    if (!range) return Error(range.error());
    text::span::PillChip chip;
    std::tie(chip.start, chip.end) = *range;
    // Each key is paired with the address of the field it fills, so the three colours share one
    // check and each error still names its own key.
    for (auto [key, out] : {std::pair{"color", &chip.color}, std::pair{"text_color", &chip.text_color},
                            std::pair{"icon_color", &chip.icon_color}})
      if (auto ok = optional_colour(entry, "chips", key, *out); !ok) return ok;
    if (const auto i = entry.find("icon"); i != entry.end()) {
      if (auto ok = only_keys(*i, "chips.icon", {"svg", "size"}); !ok) return ok;
      auto source = read_icon_source(*i, "chips.icon", kept);
      if (!source) return Error(source.error());
      // Chips take a different icon type from the "icon" key, so they have their own deque. The
      // rule is the same: the chip holds a raw pointer, so the icon must keep its address.
      kept.chip_icons.push_back(text::icon::Icon{"chip", *source->first, source->second});
      chip.icon = &kept.chip_icons.back();
    }
    spec.rare.deref_mut().pills.push_back(std::move(chip));
    return {};
  });
}

Done read_placeholder(el::El& e, const Json& v) {
  // The input spec has to exist already, which holds when the element came from read_input before
  // its "paint" keys are applied.
  if (!e.rare->input) return Error("\"placeholder\" needs \"input\"");
  if (auto ok = only_keys(v, "placeholder", {"text", "color"}); !ok) return ok;
  std::string text;
  if (const auto t = v.find("text"); t != v.end()) {
    auto s = string(*t, "placeholder.text");
    if (!s) return Error(s.error());
    text = std::move(*s);
  }
  std::optional<color::Color> color;
  if (auto ok = optional_colour(v, "placeholder", "color", color); !ok) return ok;
  // The placeholder call takes text and colour together, so a missing colour is filled in from a
  // fresh InputSpec and a missing text is passed as empty.
  e = std::move(e).placeholder(text, color.value_or(el::InputSpec{}.placeholder_color));
  return {};
}

}  // namespace

// Builds the editing document first and the element from it. Keys may come in any order, so the
// caret is passed over in the loop and read once the text is known.
std::expected<el::El, std::string> read_input(const Json& v) {
  if (auto ok = only_keys(v, "input", {"text", "caret", "focused", "secure", "single_line"}); !ok)
    return Error(ok.error());
  std::string text;
  bool focused = false, secure = false, single_line = false;
  for (const auto& [k, x] : v.items()) {
    if (k == "text") {
      auto s = string(x, "input.text");
      if (!s) return Error(s.error());
      text = std::move(*s);
    } else if (k != "caret") {
      // Key checking above has ruled out other names, so what remains here is one of the three
      // boolean flags.
      auto b = boolean(x, field("input", k));
      if (!b) return Error(b.error());
      (k == "focused" ? focused : k == "secure" ? secure : single_line) = *b;
    }
  }
  edit::TextEdit document(text);
  if (const auto c = v.find("caret"); c != v.end()) {
    const std::string what = fmt::format("a whole number from 0 to the text's {} bytes", text.size());
    // The caret may stand at the very end: for "abc" the values 0 to 3 are valid, and for an empty
    // or missing text only 0 is.
    if (!c->is_number_integer() || c->get<int64_t>() < 0 || size_t(c->get<int64_t>()) > text.size())
      return bad("input.caret", what);
    document.set_caret(uint64_t(c->get<int64_t>()));
  }
  if (secure) document.set_secure(true);
  document.focused = focused;
  // The element is made from the document as it is now, so caret, secure mode and focus have to be
  // set before this call.
  el::El e = el::text_input(document, el::text_spec::TextSpec::default_font());
  if (single_line) e = std::move(e).single_line();
  // A focused input is one the window can focus.
  if (focused) e = std::move(e).focusable(true);
  return e;
}

// The result has three outcomes: nullopt means the key is not a content key, an empty expected
// means it was applied, and an error means it was recognised but its value was refused.
std::optional<std::expected<void, std::string>> apply_content_key(el::El& e, std::string_view key, const Json& v,
                                                                  std::string_view path, Content& content) {
  auto text = [&]() -> std::expected<el::text_spec::TextSpec*, std::string> {
    if (!e.text) return Error(fmt::format("\"{}\" needs \"text\" or \"input\"", key));
    return &e.text_mut();
  };
  // Runs a reader on the element's text spec, or fails with the name of the key when the element
  // has neither text nor input.
  auto on_text = [&](auto&& read) -> Done {
    auto spec = text();
    if (!spec) return Error(spec.error());
    return read(**spec);
  };
  if (key == "image") return read_image(e, v, content);
  if (key == "icon") return read_icon(e, v, *content.kept);
  if (key == "shape") return read_shape(e, v);
  if (key == "draw_progress") {
    auto p = number(v, key, 0, 1);
    if (!p) return Error(p.error());
    // Progress is not stored on the element but listed under its key path, in the order the
    // elements are read.
    content.draw_progress.emplace_back(std::string(path), *p);
    return Done{};
  }
  if (key == "blocks") return on_text([&](el::text_spec::TextSpec& s) { return read_blocks(s, v); });
  if (key == "highlights") return on_text([&](el::text_spec::TextSpec& s) { return read_highlights(s, v); });
  if (key == "strikes") return on_text([&](el::text_spec::TextSpec& s) { return read_strikes(s, v); });
  if (key == "chips") return on_text([&](el::text_spec::TextSpec& s) { return read_chips(s, v, *content.kept); });
  if (key == "placeholder") return read_placeholder(e, v);
  return std::nullopt;
}

}  // namespace vorn::tools::paint_list_probe
