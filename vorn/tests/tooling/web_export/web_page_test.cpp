// The static page: classes per width, the mobile-first style sheet, the body markup, and the
// export of a window's elements.
#include <gtest/gtest.h>

#include <cmath>

#include "vorn-motion/src/transition.h"
#include "vorn/src/text/edit/text_edit.h"
#include "vorn/src/view/el/handler_set.h"
#include "vorn/src/view/el/shape.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/src/tooling/web_export/css.h"
#include "vorn/src/tooling/web_export/export_node.h"
#include "vorn/src/tooling/web_export/page.h"
#include "vorn/src/tooling/web_export/web_a11y.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime::web_export {
namespace {

// The first tests build ExportNode lists by hand, one list per width and in ascending width, and
// compare the body and style strings that page::page returns. Most of the expected sheets start
// with kBase, followed by the rules for the smallest width and then one min-width block per larger
// width that changes something. Two short tests check page::initial and the web_a11y lookups by
// themselves. The ExportNodes tests start a step earlier: ExportWindow runs a real frame over a
// view, and the nodes it yields are checked by tag, attributes, path or style.
constexpr std::string_view kBase =
    "[data-vorn-static],[data-vorn-static] *{box-sizing:border-box;display:flex;position:relative;margin:0;"
    "padding:0;min-width:0;border:0 solid transparent}[data-vorn-static] a{color:inherit;text-decoration:none}"
    "[data-vorn-static] .t>*{display:inline;position:static}[data-vorn-static] img{display:block}"
    ":where([data-vorn-static]) img{height:auto}[data-vorn-static] svg{display:block;position:absolute;inset:0}";

// Nesting is given by depth alone: a node belongs to the nearest earlier node of smaller depth, so
// lists must be written parent first. The path identifies the element across widths. The width
// matters for images, whose sizes attribute is worked out from it.
ExportNode node(std::string path, size_t depth, Declarations style, std::string_view tag = "div", float width = 100) {
  ExportNode e;
  e.path = std::move(path);
  e.depth = depth;
  e.style = std::move(style);
  e.tag = tag;
  e.width = width;
  return e;
}

page::Page of(std::vector<page::WidthExport> widths) { return page::page(widths); }

// Declarations come out in the order they were added, so the calls must run layout, then paint,
// then text for the strings to match: flex-direction and width stand before background in .a0.
TEST(WebPage, WorkedExampleByteForByte) {
  layout_engine::Style column;
  column.flex_direction = layout_engine::FlexDirection::Column;
  // The style sets nothing but the direction, yet .a0 also expects width:100%. That goes with the
  // true argument; the text node below passes false and gets no width.
  ExportNode root = node("root", 0, css::layout(column, true));
  el::visual::Visual white;
  white.fill = {1, 1, 1, 1};
  css::paint(white, root.style, 640, 400);

  el::text_spec::TextSpec hello;
  hello.content = "Hello";
  hello.font.size = 16;
  hello.font.weight = 400;
  // Colours are held as linear light, so the sRGB byte 0x11 is decoded first: 17 / 255 is 0.0667,
  // which gives about 0.0056. The sheet must encode it back to exactly #111111.
  const float dark = float(std::pow((0x11 / 255.0 + 0.055) / 1.055, 2.4));
  hello.color = {dark, dark, dark, 1};
  hello.wrap = true;
  ExportNode text = node("root/hello", 1, css::layout(layout_engine::Style{}, false), "p");
  css::paint(el::visual::Visual{}, text.style, 40, 20);
  css::text(hello, text.style);
  text.inner = css::text_html(hello);
  // This flag puts the class "t" on the element, which the base sheet uses to lay its children out
  // inline.
  text.text = true;

  const page::Page p = of({{640, {root, text}}});
  EXPECT_EQ(p.body, "<div data-vorn-static class=\"a0\"><p class=\"t a1\">Hello</p></div>");
  EXPECT_EQ(p.style, std::string(kBase) +
                         ".a0{flex-direction:column;width:100%;background:#ffffff}"
                         ".a1{display:block;font-family:var(--vorn-sans);font-size:16px;font-weight:400;"
                         "line-height:20px;color:#111111;white-space:pre-wrap}");
  // A change to the base sheet has to be made in the literal above and in this length too.
  EXPECT_EQ(kBase.size(), 405u);
}

// The letter of a class stands for the width, a for the smallest, and the number for a distinct
// block of declarations within that width. The middle width equals the smallest, so no b class and
// no 640px block appear.
TEST(WebPage, ClassesFollowWhatChangesBetweenWidths) {
  const Declarations grow{{"flex-grow", "1"}};
  const Declarations wide{{"flex-grow", "2"}};
  // same everywhere, differs only at the largest, shares a block, declares only at the largest
  const std::vector<ExportNode> small{node("r", 0, {}), node("r/same", 1, grow), node("r/last", 1, grow),
                                      node("r/twin", 1, grow), node("r/late", 1, {})};
  const std::vector<ExportNode> mid = small;
  std::vector<ExportNode> large = small;
  // The root is index 0, so index 2 is r/last and index 4 is r/late. r/late declares opacity at
  // the largest width alone, so the smallest width gets the initial value for it, opacity:1 in
  // .a1.
  large[2].style = wide;
  large[4].style = {{"opacity", "0.5"}};
  const page::Page p = of({{360, small}, {640, mid}, {1000, large}});
  EXPECT_EQ(p.body,
            "<div data-vorn-static><div class=\"a0\"></div><div class=\"a0 c0\"></div><div class=\"a0\"></div>"
            "<div class=\"a1 c1\"></div></div>");
  EXPECT_EQ(p.style, std::string(kBase) + ".a0{flex-grow:1}.a1{opacity:1}"
                                          "@media (min-width:1000px){.c0{flex-grow:2}.c1{opacity:0.5}}");
}

// The markup follows the smallest width: r/only-large is absent there and gets no element at all.
// r/gone is hidden by .b0 at 640 and brought back by .c0 at 1000, which states flex-grow again
// together with display:flex.
TEST(WebPage, ElementsMissingAtSomeWidths) {
  const std::vector<ExportNode> first{node("r", 0, {}), node("r/gone", 1, {{"flex-grow", "1"}})};
  const std::vector<ExportNode> second{node("r", 0, {})};
  const std::vector<ExportNode> third{node("r", 0, {}), node("r/gone", 1, {{"flex-grow", "1"}}),
                                      node("r/only-large", 1, {{"flex-grow", "3"}})};
  const page::Page p = of({{360, first}, {640, second}, {1000, third}});
  EXPECT_EQ(p.body, "<div data-vorn-static><div class=\"a0 b0 c0\"></div></div>");
  EXPECT_EQ(p.style, std::string(kBase) + ".a0{flex-grow:1;display:flex}"
                                          "@media (min-width:640px){.b0{display:none}}"
                                          "@media (min-width:1000px){.c0{flex-grow:1;display:flex}}");
}

TEST(WebPage, ElementsSharingAKeyPathKeepTheirOwnRules) {
  // Rows rebuilt under one key path are told apart by their order, at every width.
  const std::vector<ExportNode> small{node("r", 0, {}), node("r/row", 1, {{"flex-grow", "1"}}),
                                      node("r/row", 1, {{"flex-grow", "2"}})};
  std::vector<ExportNode> large = small;
  // The first row goes from 1 to 3 and the second stays at 2. A b class on the second row would
  // mean the two had been matched to each other's styles.
  large[1].style = {{"flex-grow", "3"}};
  const page::Page p = of({{360, small}, {640, large}});
  EXPECT_EQ(p.body, "<div data-vorn-static><div class=\"a0 b0\"></div><div class=\"a1\"></div></div>");
  EXPECT_EQ(p.style, std::string(kBase) + ".a0{flex-grow:1}.a1{flex-grow:2}@media (min-width:640px){.b0{flex-grow:3}}");
}

TEST(WebPage, ClassCountersTheirOrderAndTheWidthLimit) {
  std::vector<ExportNode> many{node("r", 0, {})};
  // A distinct order value per node forces 37 separate blocks. Their numbers are written in base
  // 36, digits before letters: block 10 is "a", block 35 is "z" and block 36 is "10".
  for (int i = 0; i < 37; ++i) many.push_back(node("r/" + std::to_string(i), 1, {{"order", std::to_string(i)}}));
  const page::Page p = of({{360, many}});
  EXPECT_NE(p.body.find("<div class=\"aa\"></div>"), std::string::npos);   // the eleventh block
  EXPECT_NE(p.body.find("<div class=\"a10\"></div>"), std::string::npos);  // the thirty-seventh
  // Rules must stand in counting order, not alphabetical order, which would put .a10 ahead of .a9.
  EXPECT_LT(p.style.find(".a9{"), p.style.find(".aa{"));
  EXPECT_LT(p.style.find(".az{"), p.style.find(".a10{"));

  std::vector<page::WidthExport> seven;
  // The widths run from 300 to 900 and each has its own order value, so each would need its own
  // class. Six are kept, a to f, and the seventh, 900, is dropped.
  for (int i = 0; i < 7; ++i) seven.push_back({300.0f + 100 * i, {node("r", 0, {{"order", std::to_string(i)}})}});
  const page::Page limited = page::page(seven);
  EXPECT_EQ(limited.body, "<div data-vorn-static class=\"a0 b0 c0 d0 e0 f0\"></div>");
  EXPECT_EQ(limited.style.find("900px"), std::string::npos);

  // Without any width not even the base sheet is written.
  EXPECT_EQ(page::page({}).body, "");
  EXPECT_EQ(page::page({}).style, "");
  // The smallest width gets no media query, so its fraction 375.5 never reaches the sheet. The
  // root declares flex-grow at 640 alone and therefore starts from the initial 0.
  const page::Page one = of({{375.5f, {node("r", 0, {})}}, {640, {node("r", 0, {{"flex-grow", "1"}})}}});
  EXPECT_EQ(one.style, std::string(kBase) + ".a0{flex-grow:0}@media (min-width:640px){.b0{flex-grow:1}}");
}

TEST(WebPage, ImageSizesTextClassAndInitialValues) {
  ExportNode img = node("r/pic", 1, {}, "img", 180);
  img.attrs = " src=\"a.png\" srcset=\"a.png 1x\"";
  ExportNode empty_text = node("r/t", 1, {}, "p");
  empty_text.text = true;
  std::vector<ExportNode> small{node("r", 0, {}), img, empty_text};
  std::vector<ExportNode> large = small;
  large[1].width = 320;
  const page::Page p = of({{360, small}, {640, small}, {1000, large}});
  // Each size is the image width over the window width, rounded up: 320 / 1000 is 32vw, 180 / 640
  // is 28.1 and gives 29vw, 180 / 360 is 50vw. The widest condition comes first because a browser
  // takes the first one that matches.
  EXPECT_EQ(p.body, "<div data-vorn-static><img src=\"a.png\" srcset=\"a.png 1x\" "
                    "sizes=\"(min-width:1000px) 32vw,(min-width:640px) 29vw,50vw\"><p class=\"t\"></p></div>");

  // These are the values an element has under the base sheet, which is why display is flex and
  // position is relative rather than the CSS defaults. Properties with no fixed starting value
  // here, such as color and width, give unset.
  const std::vector<std::pair<const char*, const char*>> initial{
      {"margin", "0"},       {"border-radius", "0"}, {"opacity", "1"},       {"flex-shrink", "1"},
      {"display", "flex"},   {"position", "relative"}, {"flex-direction", "row"}, {"flex-wrap", "nowrap"},
      {"box-shadow", "none"}, {"backdrop-filter", "none"}, {"color", "unset"}, {"width", "unset"}};
  for (const auto& [name, value] : initial) EXPECT_EQ(page::initial(name), value) << name;
}

TEST(WebA11y, ContainerTagsAndAnchorIds) {
  EXPECT_EQ(web_a11y::container_tag("navigation"), "nav");
  EXPECT_EQ(web_a11y::container_tag("list"), "ul");
  EXPECT_EQ(web_a11y::container_tag("button"), std::nullopt);
  // The accepted keys start with a letter and hold letters, digits, hyphens or underscores. A
  // leading digit, a dot, a slash, an empty key and a missing key each give no id.
  const std::vector<std::pair<std::optional<std::string>, bool>> keys{
      {"intro", true}, {"get-started_2", true}, {"2fast", false}, {"a.b", false}, {"a/b", false},
      {"", false},     {std::nullopt, false}};
  for (const auto& [key, id] : keys) EXPECT_EQ(web_a11y::anchor_id(key).has_value(), id) << key.value_or("(none)");
}

// A window whose elements the test exports after one frame.
struct ExportWindow {
  testing::Window w{640, 2000, 1};
  // Swaps the view, marks the app dirty and runs one frame before exporting. The same window can
  // be shown again, and its tree carries over from the call before, which the test of leaving
  // elements needs. The view is captured by copy because the window keeps it after this call
  // returns.
  std::vector<ExportNode> show(std::function<el::El()> view) {
    *w.view = [view](cx::Cx&) { return view(); };
    w.rt->app.dirty = true;
    w.rt->frame(0);
    return w.rt->export_nodes();
  }
};

el::El keyed(el::El e, std::string_view key) { return std::move(e).key(key); }

el::El with_role(el::El e, const char* role) {
  e.role = role;
  return e;
}

// One dot per level of depth makes the whole tree readable in one string: a span two levels down
// is "..span".
std::string tags(const std::vector<ExportNode>& nodes) {
  std::string out;
  for (const ExportNode& e : nodes) out += (out.empty() ? "" : " ") + std::string(e.depth, '.') + std::string(e.tag);
  return out;
}

// Returns the first node whose path ends with the suffix, so the suffix must not also end an
// earlier path. The reference points into nodes, which must outlive it. A missing node throws, and
// so fails the test.
const ExportNode& find(const std::vector<ExportNode>& nodes, std::string_view suffix) {
  for (const ExportNode& e : nodes)
    if (std::string_view(e.path).ends_with(suffix)) return e;
  throw std::runtime_error("not exported: " + std::string(suffix));
}

TEST(ExportNodes, WhatIsLeftOutAndTheTagsChosen) {
  ExportWindow x;
  const auto nodes = x.show([] {
    el::El inert = keyed(el::group().child(el::text("hidden")), "inert");
    // An inert element is dropped with everything below it, so neither its div nor the text
    // "hidden" is exported.
    inert.rare.deref_mut().inert = true;
    el::El heading0 = keyed(with_role(el::text("Zero"), "heading"), "h-zero");
    // Heading levels are held to the range of HTML tags: 0 becomes h1 and 9 becomes h6, while a
    // heading that sets no level becomes h2.
    heading0.rare.deref_mut().a11y.level = 0;
    el::El heading9 = keyed(with_role(el::text("Nine"), "heading"), "h-nine");
    heading9.rare.deref_mut().a11y.level = 9;
    el::El nav = keyed(with_role(el::group().child(el::text("Home")), "navigation"), "site-nav");
    // The record behind more is absent by default and has to be made before a link can be written
    // to it.
    nav.rare.deref_mut().a11y.more = el::Owned<el::a11y::A11yMore>::make();
    nav.rare.deref_mut().a11y.more->link = "/home";
    el::El evil = keyed(el::group().child(el::text("Run")), "evil");
    evil.rare.deref_mut().a11y.more = el::Owned<el::a11y::A11yMore>::make();
    evil.rare.deref_mut().a11y.more->link = "javascript:alert(1)";
    return keyed(el::group().children(std::vector<el::El>{
                     std::move(inert), keyed(el::group().opacity(0.01f).child(el::text("faint")), "faint"),
                     keyed(el::group().opacity(0.02f), "visible"), std::move(heading0), std::move(heading9),
                     keyed(with_role(el::text("Plain"), "heading"), "h-plain"),
                     keyed(with_role(el::group().child(el::text("Inside")).child(el::group()), "heading"), "h-box"),
                     std::move(nav), std::move(evil)}),
                 "root");
  });
  // Opacity 0.01 counts as invisible and takes its child along, while 0.02 is still exported.
  // Texts inside the h-box heading become span, because HTML allows no block elements such as p or
  // div in a heading; a group there becomes span too.
  EXPECT_EQ(tags(nodes), "div .div .h1 .h6 .h2 .h2 ..span ..span .nav ..p .div ..p");
  EXPECT_EQ(find(nodes, "site-nav").attrs, " id=\"site-nav\" href=\"/home\"");
  // The key "evil" would be valid as an id, but a plain group gets none, unlike the headings and
  // the navigation.
  EXPECT_EQ(find(nodes, "evil").attrs, "");  // a script address makes no link
  EXPECT_EQ(find(nodes, "h-zero").attrs, " id=\"h-zero\"");
  EXPECT_EQ(find(nodes, "h-nine").inner, "Nine");
}

TEST(ExportNodes, ImagesLabelsAndIds) {
  // Four pixels of four bytes each make the 16 bytes.
  auto picture = std::make_shared<pixels::Pixels>(pixels::Pixels::make(2, 2, std::vector<uint8_t>(16, 255)));
  picture->web_src = std::make_shared<const std::string>("/img/a.png");
  picture->srcset = std::make_shared<const std::string>("/img/a.png 1x, /img/a@2x.png 2x");
  auto no_web = std::make_shared<pixels::Pixels>(pixels::Pixels::make(2, 2, std::vector<uint8_t>(16, 255)));
  const auto image = [](std::shared_ptr<pixels::Pixels> p, float w, float h, float top) {
    el::El e = el::group().size(w, h).absolute(0, top);
    e.visual.cold.deref_mut().image = el::ImageRef{std::move(p), 1, 1};
    e.visual.cold.deref_mut().image_fit = true;
    return e;
  };
  ExportWindow x;
  const auto nodes = x.show([&] {
    el::El icon = keyed(with_role(el::group().size(16, 16), "img"), "icon");
    // The spaces around a label are trimmed, leaving "Settings" in the attribute.
    icon.label_ = "  Settings ";
    el::El labelled_text = keyed(el::text("Visible"), "said");
    // A text already says its content, so this label must not turn into an aria-label.
    labelled_text.label_ = "Spoken";
    el::El hidden = keyed(el::group(), "deco");
    hidden.rare.deref_mut().a11y.hidden = true;
    // The size attributes are rounded to whole pixels, 120.4 to 120 and 80.5 to 81. The top of 901
    // is just past the limit for lazy loading; the picture at 900 is not.
    el::El pic = keyed(image(picture, 120.4f, 80.5f, 901), "pic");
    pic.label_ = "A \"cat\"";
    return keyed(el::group().children(std::vector<el::El>{
                     std::move(pic), keyed(image(picture, 10, 10, 900), "top"),
                     keyed(image(no_web, 10, 10, 0), "plain"),
                     keyed(image(picture, 10, 10, 0).child(el::text("over")), "parent"),
                     std::move(icon), std::move(labelled_text), std::move(hidden),
                     keyed(with_role(el::group(), "region"), "9lives")}),
                 "root");
  });
  // An img tag needs a web address and no children. The picture without an address and the one
  // with a text child both fall back to div, and the second keeps its child as p.
  EXPECT_EQ(tags(nodes), "div .img .img .div .div ..p .div .p .div .section");
  const ExportNode& pic = find(nodes, "pic");
  EXPECT_EQ(pic.attrs, " src=\"/img/a.png\" alt=\"A &quot;cat&quot;\" width=\"120\" height=\"81\" decoding=\"async\" "
                       "srcset=\"/img/a.png 1x, /img/a@2x.png 2x\" loading=\"lazy\"");
  // This comes from image_fit, and it is the last declaration added.
  EXPECT_EQ(pic.style.back(), (Declaration{"object-fit", "cover"}));
  EXPECT_EQ(find(nodes, "top").attrs.find("loading"), std::string::npos);
  EXPECT_EQ(find(nodes, "plain").attrs, "");
  EXPECT_EQ(find(nodes, "icon").attrs, " role=\"img\" aria-label=\"Settings\"");
  EXPECT_EQ(find(nodes, "said").attrs, "");
  EXPECT_EQ(find(nodes, "deco").attrs, " aria-hidden=\"true\"");
  // The region still becomes a section, but its key starts with a digit and so gives no id.
  EXPECT_EQ(find(nodes, "9lives").attrs, "");
}

// The modal becomes the root of the export at depth 0, though its path keeps the full way down
// from the window's own root.
TEST(ExportNodes, AnOpenModalExportsOnlyItsSubtree) {
  ExportWindow x;
  const auto nodes = x.show([] {
    el::El sheet = keyed(el::group().child(keyed(el::text("Sure?"), "question")), "sheet");
    sheet.handlers.deref_mut().modal = el::ModalSpec{};
    return keyed(el::group().child(keyed(el::text("Behind"), "behind")).child(std::move(sheet)), "root");
  });
  EXPECT_EQ(tags(nodes), "div .p");
  EXPECT_EQ(nodes[0].path, "root/sheet");
  // The window's tree still holds everything: node 0 is the root, 1 the text behind and 2 the
  // sheet. The sheet is laid out with false, so becoming the top of the export adds nothing to its
  // style.
  EXPECT_EQ(nodes[0].style, css::layout(x.w.rt->tree.layout.slot(x.w.rt->tree.nodes[2].slot).style.to_style(), false));
}

TEST(ExportNodes, LeavingElementsAndTextInputsAreLeftOut) {
  ExportWindow x;
  vorn_motion::transition::Transition fade;
  // An exit animation keeps a removed row in the tree for a while, which is the state the second
  // export has to meet.
  fade.exit_spring = vorn_motion::spring::Spring{0.4f, 0};
  fade.exit.scale = 0.5f;
  edit::TextEdit doc{std::string("typed")};
  const auto tree = [&](bool leaving) {
    std::vector<el::El> rows;
    if (leaving) rows.push_back(keyed(el::group().h(10).transition(fade).child(el::text("bye")), "leaving"));
    rows.push_back(keyed(el::text_input(doc, testing::font()).w(100).h(20), "field"));
    rows.push_back(keyed(el::text("stays"), "kept"));
    return keyed(el::group().children(std::move(rows)), "root");
  };
  EXPECT_EQ(tags(x.show([&] { return tree(true); })), "div .div ..p .p");
  // The same window is shown again without the row, so the row starts to leave instead of never
  // having existed.
  const auto after = x.show([&] { return tree(false); });
  // Without this check the last expectation could also pass because the row was already gone from
  // the tree, and would then say nothing about the exporter.
  ASSERT_TRUE(std::any_of(x.w.rt->tree.nodes.begin(), x.w.rt->tree.nodes.end(),
                          [](const types::Node& n) { return n.path.ends_with("leaving"); }))
      << "still leaving";
  EXPECT_EQ(tags(after), "div .p");
}

}  // namespace
}  // namespace vorn::runtime::web_export
