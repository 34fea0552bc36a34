#pragma once
// The vocabulary of the static HTML export: HTML escaping, the number, length, colour and keyword
// forms, and the writers that turn one laid-out element into CSS declarations (layout, paint,
// text) and inner markup (styled text runs, inline SVG). Every function is pure.
#include <optional>
#include <string>
#include <string_view>

#include "sys/layout_engine/style.h"
#include "vorn/src/core/color/color.h"
#include "vorn/src/tooling/web_export/export_node.h"

namespace vorn::el::text_spec { struct TextSpec; }
namespace vorn::el::visual { struct Visual; }
namespace vorn::shape { struct Shape; }

namespace vorn::runtime::web_export {

// Text and attribute values: `"`, `&`, `<` and `>` become entities; everything else is copied.
std::string escape(std::string_view text);

// Whether a link address may become a live link in a served page: http, https and mailto
// addresses, and addresses without a scheme (relative paths, fragments). Browsers drop tabs and
// line breaks anywhere and controls and spaces at the start, so the scheme is read the same way.
bool link_is_safe(std::string_view address);
// Whether an image address may be loaded: http, https, or no scheme.
bool image_source_is_safe(std::string_view address);
// A source set whose every candidate address passes `image_source_is_safe`.
bool source_set_is_safe(std::string_view source_set);

namespace css {

// x rounded to hundredths (half away from zero, in f32): "12", "12.35", "0".
std::string number(float x);
// "0" for zero, else the number form with "px".
std::string px(float x);
// The number form of a fraction times 100, with "%".
std::string percent(float fraction);
// Shortest decimal text that reads back as the same f32, never with an exponent ("640", "375.5").
std::string shortest(float x);
// Points, auto and percentages; none for the other kinds of length.
std::optional<std::string> len(const layout_engine::Dim& length);
// "#rrggbb" for an opaque colour, else "#rrggbbaa".
std::string color(const color::Color& c);
// "SpaceBetween" becomes "space-between".
std::string kebab(std::string_view camel);
// A double-quoted CSS string: backslash and quote escaped, controls, "<" and DEL as hex escapes,
// so that no name can end the string, the rule or the style element holding it.
std::string quoted(std::string_view text);

// The declarations of a layout-engine style; the root takes the whole width and no other size.
Declarations layout(const layout_engine::Style& style, bool root);
// Appends the paint of an element laid out `width` by `height` points.
void paint(const el::visual::Visual& visual, Declarations& list, float width, float height);
// Appends the font, colour, alignment and white-space rules of a text.
void text(const el::text_spec::TextSpec& spec, Declarations& list);

// The content of a text element: runs cut at span and link boundaries, escaped, in span elements
// for styled spans and in a elements for links with a safe address.
std::string text_html(const el::text_spec::TextSpec& spec);
// One SVG element filling the box; `width` and `height` are the view size when the shape has none.
std::string svg(const shape::Shape& shape, float width, float height);

}  // namespace css
}  // namespace vorn::runtime::web_export
