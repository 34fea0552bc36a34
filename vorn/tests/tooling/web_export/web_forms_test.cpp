// The static export's vocabulary and writers: number, colour and keyword forms, escaping, address
// checks, the layout, paint and text declarations, styled text runs and inline SVG.
#include <gtest/gtest.h>

#include <cmath>

#include "vorn/src/view/el/shape.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/visual.h"
#include "vorn/src/tooling/web_export/css.h"

namespace vorn::runtime::web_export {
namespace {

using layout_engine::Dim;

// The linear-light colour whose sRGB bytes are (r, g, b).
color::Color from_srgb(int r, int g, int b, float a = 1) {
  // The inverse sRGB curve: linear near black, a power above. For 0x11, 17 / 255 = 0.067 is over
  // the threshold and gives about 0.0056.
  const auto linear = [](int v) {
    const double s = v / 255.0;
    return float(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
  };
  // Alpha is already linear and passes through unchanged.
  return {linear(r), linear(g), linear(b), a};
}

// Keeps list order and repeated names, so the comparisons below also check the order of
// declarations, which matters in CSS because a later one overrides an earlier one.
std::string joined(const Declarations& list) {
  std::string out;
  for (const auto& [name, value] : list) out += (out.empty() ? "" : ";") + std::string(name) + ":" + value;
  return out;
}

TEST(WebForms, NumbersLengthsColoursAndKeywords) {
  const std::vector<std::pair<float, const char*>> numbers{
      {12, "12"}, {12.345f, "12.35"}, {16.666666f, "16.67"}, {0.004f, "0"}, {-0.004f, "0"}, {1.5f, "1.5"},
      {0.33f, "0.33"}, {-2.5f, "-2.5"}, {100, "100"}, {0.005f, "0.01"}};
  // Two decimals at most, no trailing zeros and no "-0". The float 0.005f lies slightly below
  // 0.005, so printing its exact value with two decimals would give 0.00; the row expects 0.01.
  for (const auto& [x, text] : numbers) EXPECT_EQ(css::number(x), text) << x;
  EXPECT_EQ(css::px(0), "0");
  EXPECT_EQ(css::px(-0.0f), "0");
  // Only an exact zero loses its unit. 0.004 is not zero, so it keeps "px" although its digits
  // round to 0.
  EXPECT_EQ(css::px(0.004f), "0px");
  EXPECT_EQ(css::px(8), "8px");
  EXPECT_EQ(css::percent(0.5f), "50%");
  EXPECT_EQ(css::percent(1.0f / 3), "33.33%");
  EXPECT_EQ(css::shortest(640), "640");
  EXPECT_EQ(css::shortest(375.5f), "375.5");
  EXPECT_EQ(css::len(Dim::points(8)), "8px");
  EXPECT_EQ(css::len(Dim::auto_()), "auto");
  EXPECT_EQ(css::len(Dim::percent(0.25f)), "25%");
  // A fraction or a content size has no plain CSS length here. The layout writer leaves such a
  // width out, as the "fraction width" case below shows.
  EXPECT_EQ(css::len(Dim::fr(1)), std::nullopt);
  EXPECT_EQ(css::len(Dim::max_content()), std::nullopt);
  EXPECT_EQ(css::color({1, 0, 0, 1}), "#ff0000");
  // 0.5 * 255 = 127.5 rounds to 128, which is 80 in hex. Full alpha is left out.
  EXPECT_EQ(css::color({1, 0, 0, 0.5f}), "#ff000080");
  // Colours are stored in linear light, so the writer has to convert back to sRGB bytes; 0 and 1
  // are the same in both, which is why the rows above need no helper.
  EXPECT_EQ(css::color(from_srgb(0x11, 0x11, 0x11)), "#111111");
  EXPECT_EQ(css::kebab("SpaceBetween"), "space-between");
  EXPECT_EQ(css::kebab("FlexStart"), "flex-start");
  EXPECT_EQ(css::kebab("ColumnReverse"), "column-reverse");
  EXPECT_EQ(css::kebab("Center"), "center");
}

TEST(WebForms, EscapingForMarkupAndForStyleSheets) {
  EXPECT_EQ(escape("Tom & Jerry"), "Tom &amp; Jerry");
  // The apostrophe stays as it is, so escaped text belongs in double-quoted attributes.
  EXPECT_EQ(escape("<a href=\"x\">'</a>"), "&lt;a href=&quot;x&quot;&gt;'&lt;/a&gt;");
  // Inside a style sheet entities are not read: a name is a CSS string that nothing can end.
  const std::vector<std::pair<const char*, const char*>> names{
      {"Inter", "\"Inter\""},
      {"A&B", "\"A&B\""},
      {"Say \"hi\"", "\"Say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"x</style><script>", "\"x\\3c /style>\\3c script>\""},
      {"line\nbreak", "\"line\\0a break\""}};
  // "<" becomes a hex escape because an HTML parser ends the style element at "</style" even
  // inside a CSS string. The space after an escape ends it: without it, the "b" of "break" would
  // be read as another hex digit of \0a.
  for (const auto& [name, text] : names) EXPECT_EQ(css::quoted(name), text) << name;
}

TEST(WebForms, OnlyAddressesThatRunNoScriptAreKept) {
  struct Case {
    const char* address;
    // The expected answers for use as a link and as an image source; they differ for mailto, which
    // can be followed but not drawn.
    bool link, image;
  };
  // Browsers ignore case in a scheme, strip leading spaces and control characters, and drop tabs
  // inside an address, so the check must see through all three. The colon in "a/b:c" comes after a
  // slash and therefore starts no scheme.
  const std::vector<Case> cases{{"https://example.org/a", true, true},
                                {"HTTP://example.org", true, true},
                                {"mailto:a@example.org", true, false},
                                {"/docs/start", true, true},
                                {"#section-2", true, true},
                                {"notes.html", true, true},
                                {"a/b:c", true, true},
                                {"javascript:alert(1)", false, false},
                                {" JavaScript:alert(1)", false, false},
                                {"java\tscript:alert(1)", false, false},
                                {"\x01javascript:alert(1)", false, false},
                                {"data:text/html,<b>x</b>", false, false},
                                {"vbscript:x", false, false},
                                {"file:///etc/passwd", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(link_is_safe(c.address), c.link) << c.address;
    EXPECT_EQ(image_source_is_safe(c.address), c.image) << c.address;
  }
  EXPECT_TRUE(source_set_is_safe("a.png 1x, https://cdn.example.org/a@2x.png 2x"));
  // One refused candidate is enough to refuse the whole set.
  EXPECT_FALSE(source_set_is_safe("a.png 1x, javascript:alert(1) 2x"));
}

TEST(WebCss, LayoutWritesWhatDiffersFromTheEngineDefaults) {
  // A default style writes nothing, so the wanted strings below hold only what each case changes.
  EXPECT_EQ(joined(css::layout(layout_engine::Style{}, false)), "");

  layout_engine::Style root;
  root.width = Dim::points(300);
  root.height = Dim::points(200);
  root.min_height = Dim::points(10);
  // The root fills the page's width, and its own fixed width, height and minimum height are not
  // written.
  EXPECT_EQ(joined(css::layout(root, true)), "width:100%");

  struct Case {
    const char* name;
    std::function<void(layout_engine::Style&)> set;
    const char* want;
  };
  using S = layout_engine::Style;
  // Takes the sides in CSS order, top, right, bottom, left, and stores them in the engine's order,
  // left, right, top, bottom.
  const auto sides = [](float t, float r, float b, float l) {
    return layout_engine::Sides<Dim>{Dim::points(l), Dim::points(r), Dim::points(t), Dim::points(b)};
  };
  // Equal sides shrink to one value and equal opposite pairs to two. Anything else is written with
  // all four, even 1 2 3 2, which CSS could shorten to three.
  const std::vector<Case> cases{
      {"zero gaps and sides", [](S& s) { s.row_gap = Dim::points(0); }, ""},
      {"margin all", [&](S& s) { s.margin = sides(8, 8, 8, 8); }, "margin:8px"},
      {"padding pairs", [&](S& s) { s.padding = sides(8, 4, 8, 4); }, "padding:8px 4px"},
      {"border four", [&](S& s) { s.border = sides(1, 2, 3, 2); }, "border-width:1px 2px 3px 2px"},
      {"percent width", [](S& s) { s.width = Dim::percent(0.25f); }, "width:25%"},
      {"fraction width", [](S& s) { s.width = Dim::fr(1); }, ""},
      {"column wrap grid",
       [](S& s) {
         s.display = layout_engine::Display::Grid;
         s.flex_direction = layout_engine::FlexDirection::ColumnReverse;
         s.flex_wrap = layout_engine::FlexWrap::WrapReverse;
       },
       "display:grid;flex-direction:column-reverse;flex-wrap:wrap-reverse"},
      {"alignment",
       [](S& s) {
         // Safety appears as "safe center" here, but the safe flex-end and the unsafe
         // space-between below are written as bare keywords.
         s.align_items = {layout_engine::AlignKeyword::Center, layout_engine::Safety::Safe};
         // A default ItemAlign that is set on purpose is written as "normal", unlike an untouched
         // one, which writes nothing.
         s.align_self = layout_engine::ItemAlign{};
         s.justify_content = {layout_engine::ContentKeyword::SpaceBetween, layout_engine::Safety::Unsafe};
         s.align_content = {layout_engine::ContentKeyword::FlexEnd, layout_engine::Safety::Safe};
       },
       "align-items:safe center;align-self:normal;justify-content:space-between;align-content:flex-end"},
      {"flex",
       [](S& s) {
         s.row_gap = Dim::points(4);
         s.column_gap = Dim::percent(0.1f);
         s.flex_grow = 1;
         s.flex_shrink = 0;
         // A zero basis is written, while the zero gap in the first case is not, since only the
         // gap's default is zero.
         s.flex_basis = Dim::points(0);
       },
       "row-gap:4px;column-gap:10%;flex-grow:1;flex-shrink:0;flex-basis:0"},
      {"absolute",
       [](S& s) {
         s.position = layout_engine::Position::Absolute;
         // Left, right, top, bottom: the two auto sides are left out, so only left and top appear.
         s.inset = {Dim::points(4), Dim::auto_(), Dim::percent(0.5f), Dim::auto_()};
       },
       "position:absolute;left:4px;top:50%"},
      {"sizes and overflow",
       [](S& s) {
         s.width = Dim::points(10);
         s.max_height = Dim::points(30);
         s.aspect_ratio = 1.5f;
         // Engine scrolling becomes CSS "auto", not "scroll".
         s.overflow_x = layout_engine::Overflow::Scroll;
         s.overflow_y = layout_engine::Overflow::Clip;
       },
       "width:10px;max-height:30px;aspect-ratio:1.5;overflow-x:auto;overflow-y:clip"}};
  for (const Case& c : cases) {
    // A fresh style for each case, so that no setting carries over to the next.
    layout_engine::Style s;
    c.set(s);
    EXPECT_EQ(joined(css::layout(s, false)), c.want) << c.name;
  }
}

// Gives write access to the rarely used part of a visual. The reference points into v and must not
// outlive it.
el::visual::VisualCold& cold_of(el::visual::Visual& v) { return v.cold.deref_mut(); }

TEST(WebCss, PaintLayersMasksBordersAndShadows) {
  struct Case {
    const char* name;
    // The setter also gets the declaration list, because paint reads what is already there: an
    // earlier border-width or overflow changes what it adds.
    std::function<void(el::visual::Visual&, Declarations&)> set;
    const char* want;
  };
  using V = el::visual::Visual;
  // Opacity is judged after rounding to two decimals: 0.9985 becomes 1 and is left out, while
  // 0.994 becomes 0.99 and is written.
  const std::vector<Case> cases{
      {"nothing", [](V&, Declarations&) {}, ""},
      {"opaque fill", [](V& v, Declarations&) { v.fill = {1, 0, 0, 1}; }, "background:#ff0000"},
      {"half fill", [](V& v, Declarations&) { v.fill = {1, 0, 0, 0.5f}; }, "background:#ff000080"},
      {"border as inset shadow first",
       [](V& v, Declarations&) {
         // Without a border-width declaration the border takes no layout space, so it is drawn as
         // an inset shadow. It goes first because CSS paints the first shadow on top.
         v.border_width = 1;
         v.border_color = {0, 0, 0, 1};
         cold_of(v).shadows.push_back({0, 2, 4, 0, {0, 0, 0, 0.5f}, false});
       },
       "box-shadow:inset 0 0 0 1px #000000,0 2px 4px 0 #00000080"},
      {"border with layout space",
       [](V& v, Declarations& d) {
         // Stands in for a border the layout writer has already given space; paint then adds only
         // style and colour, and no shadow.
         d.emplace_back("border-width", "1px");
         v.border_width = 1;
         v.border_color = {0, 0, 0, 1};
       },
       "border-width:1px;border-style:solid;border-color:#000000"},
      {"opacity that rounds to whole", [](V& v, Declarations&) { v.opacity = 0.9985f; }, ""},
      {"opacity just below", [](V& v, Declarations&) { v.opacity = 0.994f; }, "opacity:0.99"},
      {"half opacity", [](V& v, Declarations&) { v.opacity = 0.5f; }, "opacity:0.5"},
      {"top fade",
       [](V& v, Declarations&) { cold_of(v).edge_fade = std::array<float, 4>{0, 12, 0, 0}; },
       "-webkit-mask-image:linear-gradient(to bottom,transparent 0,#000 12px,#000 100%);"
       "mask-image:linear-gradient(to bottom,transparent 0,#000 12px,#000 100%);overflow:hidden"},
      {"side fades",
       [](V& v, Declarations& d) {
         // An overflow declaration already in the list keeps paint from adding overflow:hidden,
         // which would stop the scrolling.
         d.emplace_back("overflow-x", "auto");
         // The fades are left, top, right, bottom. A side with 0 gets no transparent stop, and
         // fades on both axes need two masks that are intersected.
         cold_of(v).edge_fade = std::array<float, 4>{8, 0, 8, 0};
       },
       "overflow-x:auto;"
       "-webkit-mask-image:linear-gradient(to right,transparent 0,#000 8px,#000 calc(100% - 8px),transparent 100%);"
       "mask-image:linear-gradient(to right,transparent 0,#000 8px,#000 calc(100% - 8px),transparent 100%)"},
      {"two axes",
       [](V& v, Declarations&) { cold_of(v).edge_fade = std::array<float, 4>{8, 0, 0, 4}; },
       "-webkit-mask-image:linear-gradient(to right,transparent 0,#000 8px,#000 100%),"
       "linear-gradient(to bottom,#000 0,#000 calc(100% - 4px),transparent 100%);"
       "mask-image:linear-gradient(to right,transparent 0,#000 8px,#000 100%),"
       "linear-gradient(to bottom,#000 0,#000 calc(100% - 4px),transparent 100%);"
       "-webkit-mask-composite:source-in;mask-composite:intersect;overflow:hidden"},
      {"corners and clip",
       [](V& v, Declarations&) {
         // The sign only selects the corner style, and the written radius is its magnitude, 8px.
         v.radii = {-8, -8, -8, -8};  // continuous corners
         cold_of(v).clip_radius = 8;
       },
       "border-radius:8px;overflow:hidden"},
      {"mixed corners", [](V& v, Declarations&) { v.radii = {4, 0, 4, 0}; }, "border-radius:4px 0 4px 0"},
      {"gradients and blurs",
       [](V& v, Declarations&) {
         // The colour must end up last, since CSS allows one only in the final background layer;
         // the gradients before it are painted over it.
         v.fill = {1, 1, 1, 1};
         v.blur = 2;
         cold_of(v).backdrop_blur = 20;
         // The angle is stored in radians: pi / 2 is written as 90deg.
         cold_of(v).gradient = el::Owned<el::Gradient>::make(
             el::Gradient{{{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}}, el::LinearGeometry{float(M_PI / 2)}});
         cold_of(v).fill_gradient =
             el::Owned<std::array<color::Color, 2>>::make(std::array<color::Color, 2>{{{0, 0, 0, 1}, {1, 1, 1, 1}}});
       },
       "background:linear-gradient(90deg,#ff0000 0%,#0000ff 100%),linear-gradient(#000000,#ffffff),#ffffff;"
       "backdrop-filter:blur(20px);filter:blur(2px)"},
      {"radial",
       [](V& v, Declarations&) {
         // Centre and stop are fractions, but the radii are lengths: in the 200 by 100 box below,
         // 50 / 200 = 25% and 20 / 100 = 20%.
         cold_of(v).gradient = el::Owned<el::Gradient>::make(el::Gradient{
             {{0.5f, {0, 0, 0, 1}}}, el::RadialGeometry{{0.5f, 0.25f}, 50, 20}});
       },
       "background:radial-gradient(25% 20% at 50% 25%,#000000 50%)"}};
  for (const Case& c : cases) {
    el::visual::Visual v;
    Declarations list;
    c.set(v, list);
    // The box size is needed to turn radial radii into percentages.
    css::paint(v, list, 200, 100);
    EXPECT_EQ(joined(list), c.want) << c.name;
  }
}

TEST(WebCss, TextDeclarations) {
  el::text_spec::TextSpec plain;
  plain.content = "Hello";
  plain.font.size = 16;
  plain.font.weight = 400;
  plain.color = from_srgb(0x11, 0x11, 0x11);
  plain.wrap = true;
  Declarations list;
  // No line height is set, so it follows from the size: 16 * 1.25 = 20, and 13 * 1.25 = 16.25 for
  // the default size further down.
  css::text(plain, list);
  EXPECT_EQ(joined(list),
            "display:block;font-family:var(--vorn-sans);font-size:16px;font-weight:400;line-height:20px;"
            "color:#111111;white-space:pre-wrap");

  el::text_spec::TextSpec styled;
  // Quotes in a family name are escaped for CSS, and "&" stays as it is, because no HTML escaping
  // happens at this stage.
  styled.font.family = {text::Family::Kind::Named, "Tom & \"Jerry\"", };
  styled.font.size = 12;
  styled.font.line_height = 15;
  styled.font.letter_spacing = 0.5f;
  styled.font.italic = true;
  styled.color = {0, 0, 0, 1};
  styled.align = 1;
  // Both alignments are written, justify after center, so justify wins in the browser.
  styled.justify = true;
  // An ellipsis shows only where overflow is hidden, so the two are written together.
  styled.elide = true;
  // A display already in the list is kept, and "display:block" is not added.
  Declarations grid{{"display", "grid"}};
  css::text(styled, grid);
  EXPECT_EQ(joined(grid),
            "display:grid;font-family:\"Tom & \\\"Jerry\\\"\";font-size:12px;font-weight:400;line-height:15px;"
            "letter-spacing:0.5px;font-style:italic;color:#000000;text-align:center;text-align:justify;"
            "white-space:pre;overflow:hidden;text-overflow:ellipsis");

  el::text_spec::TextSpec mono;
  // Only family and alignment are set, so the expected text also records the defaults: size 13,
  // weight 400, white, no wrapping.
  mono.font.family.kind = text::Family::Kind::SystemMono;
  mono.align = 2;
  Declarations end;
  css::text(mono, end);
  EXPECT_EQ(joined(end), "display:block;font-family:var(--vorn-mono);font-size:13px;font-weight:400;"
                         "line-height:16.25px;color:#ffffff;text-align:right;white-space:pre");

  // A family list keeps its generic family a keyword; a paragraph that avoids orphans wraps prettily.
  el::text_spec::TextSpec heading;
  // The comma makes this a list: each name is quoted on its own, except the generic "serif", which
  // in quotes would name a font.
  heading.font.family = {text::Family::Kind::Named, "Fraunces, serif"};
  heading.wrap = true;
  heading.avoid_orphans = true;
  Declarations serif;
  css::text(heading, serif);
  EXPECT_EQ(joined(serif), "display:block;font-family:\"Fraunces\", serif;font-size:13px;font-weight:400;"
                           "line-height:16.25px;color:#ffffff;white-space:pre-wrap;text-wrap:pretty");
}

// Start and end are byte offsets with the end excluded: 4 to 12 in "see the docs now" covers "the
// docs".
text::span::Link link(std::string url, uint32_t start, uint32_t end) {
  text::span::Link l;
  l.url = std::move(url);
  l.start = start;
  l.end = end;
  return l;
}

TEST(WebCss, TextRunsWithSpansAndLinks) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<text::span::Span> spans;
    std::vector<text::span::Link> links;
    const char* want;
  };
  text::span::Span bold;
  bold.weight = 700;
  bold.start = 0;
  bold.end = 3;
  text::span::Span marked = bold;
  // Without a weight of its own, this span shows that a later span replaces an earlier one instead
  // of merging with it: over bold, the expected style has no font-weight.
  marked.weight.reset();
  marked.mono = true;
  marked.size = 11;
  marked.color = color::Color{1, 0, 0, 1};
  marked.highlight = color::Color{1, 1, 0, 1};
  // The highlight brings its own 3px corner radius, and this value becomes the horizontal padding.
  marked.highlight_pad = 2;
  // A default colour still turns the underline on, but no colour is written for it.
  marked.underline = color::Color{};
  marked.italic = true;
  // Has a range but no styling, so no span element may appear around the text.
  text::span::Span nothing;
  nothing.start = 0;
  nothing.end = 3;
  text::span::Span split;
  split.weight = 600;
  split.start = 1;  // inside "é"
  split.end = 4;
  // A span reaching past the end of an empty text yields nothing. Link addresses are escaped as
  // attributes, and a refused address loses its link but keeps its words.
  const std::vector<Case> cases{
      {"plain", "Tom & Jerry", {}, {}, "Tom &amp; Jerry"},
      {"empty", "", {bold}, {}, ""},
      {"middle link", "see the docs now", {}, {link("https://a.org/?x=1&y=2", 4, 12)},
       "see <a href=\"https://a.org/?x=1&amp;y=2\">the docs</a> now"},
      {"adjacent links", "onetwo", {}, {link("/1", 0, 3), link("/2", 3, 6)},
       "<a href=\"/1\">one</a><a href=\"/2\">two</a>"},
      {"later span wins", "abcdef", {bold, marked}, {},
       "<span style=\"font-family:var(--vorn-mono);font-size:11px;color:#ff0000;background:#ffff00;"
       "border-radius:3px;padding:0 2px;text-decoration:underline;font-style:italic\">abc</span>def"},
      {"span setting nothing", "abcdef", {nothing}, {}, "abcdef"},
      // The cut inside "é" is dropped, so the span covers no whole run.
      {"boundary inside a character", "\xc3\xa9" "abc", {split}, {}, "\xc3\xa9" "abc"},
      {"script link is text alone", "click me", {}, {link("javascript:alert(1)", 0, 5)}, "click me"}};
  for (const Case& c : cases) {
    el::text_spec::TextSpec spec;
    spec.content = c.text;
    spec.spans = c.spans;
    // Links are kept in the rarely used part of the spec, apart from the spans.
    spec.rare.deref_mut().links = c.links;
    EXPECT_EQ(css::text_html(spec), c.want) << c.name;
  }
}

TEST(WebCss, ShapesAsInlineSvg) {
  const color::Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  // 8.125 has three decimals on purpose; it must come out as 8.13 in each path and point list.
  const std::vector<shape::Point> tri{{0, 0}, {10, 0}, {5, 8.125f}};
  const std::string head = " preserveAspectRatio=\"none\" width=\"100%\" height=\"100%\" aria-hidden=\"true\" "
                           "focusable=\"false\" shape-rendering=\"crispEdges\">";

  // Neighbouring fills of one colour are joined into a single path with three closed outlines.
  shape::Shape three = shape::Shape{}.fill(tri, red).fill(tri, red).fill(tri, red);
  // With no view size set, the view box is the size passed in, 48 by 32.
  EXPECT_EQ(css::svg(three, 48, 32), "<svg viewBox=\"0 0 48 32\"" + head +
                                         "<path fill=\"#ff0000\" d=\"M0,0L10,0L5,8.13ZM0,0L10,0L5,8.13ZM0,0L10,0L5,8.13Z\"/>"
                                         "</svg>");

  // The stroke lies between two red fills, so they must stay separate: joining them would change
  // what is painted over what.
  shape::Shape split = shape::Shape{}.fill(tri, red).stroke_with({{0, 0}, {4, 4}}, blue, 1.5f, false, false).fill(tri, red);
  // A view size of the shape's own replaces the passed size in the view box.
  split.view_size = std::array<float, 2>{24, 24};
  EXPECT_EQ(css::svg(split, 48, 32),
            "<svg viewBox=\"0 0 24 24\"" + head + "<path fill=\"#ff0000\" d=\"M0,0L10,0L5,8.13Z\"/>" +
                "<polyline fill=\"none\" stroke=\"#0000ff\" stroke-width=\"1.5\" stroke-linecap=\"butt\" "
                "stroke-linejoin=\"round\" vector-effect=\"non-scaling-stroke\" points=\"0,0 4,4\"/>"
                "<path fill=\"#ff0000\" d=\"M0,0L10,0L5,8.13Z\"/></svg>");

  // Fills of different colours are not joined. With both flags true the stroke becomes a closed
  // polygon with round caps, where the false pair above gave an open polyline with butt caps.
  shape::Shape mixed = shape::Shape{}.fill(tri, red).fill(tri, blue).stroke_with(tri, red, 2, true, true);
  EXPECT_EQ(css::svg(mixed, 10, 10),
            "<svg viewBox=\"0 0 10 10\"" + head + "<path fill=\"#ff0000\" d=\"M0,0L10,0L5,8.13Z\"/>" +
                "<path fill=\"#0000ff\" d=\"M0,0L10,0L5,8.13Z\"/><polygon fill=\"none\" stroke=\"#ff0000\" "
                "stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
                "vector-effect=\"non-scaling-stroke\" points=\"0,0 10,0 5,8.13\"/></svg>");
}

}  // namespace
}  // namespace vorn::runtime::web_export
