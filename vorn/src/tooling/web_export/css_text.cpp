// Text declarations, and a text element's content as styled runs of HTML.
#include <algorithm>
#include <vector>

#include "vorn/src/text/engine/system_fonts.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/tooling/web_export/css.h"

namespace vorn::runtime::web_export::css {

namespace {

// A named family, which may be a family list with generic families: each name goes into a style
// sheet, where entities mean nothing, as a CSS string; generic families stay keywords.
std::string family_list(const std::string& names) {
  // When the text does not parse as a list, the whole of it becomes one quoted name. Otherwise
  // Foo, serif becomes "Foo", serif, provided the parser marks serif as generic: in quotes it
  // would name a font called serif.
  auto list = text::system_fonts::parse_family_list(names);
  if (!list) return quoted(names);
  std::string out;
  for (const auto& family : *list) {
    if (!out.empty()) out += ", ";
    out += family.generic ? family.name : quoted(family.name);
  }
  return out;
}

}  // namespace

// Runs after the layout and paint declarations are in the list. Where a name is repeated the later
// pair counts, so what is put here overrides them.
void text(const el::text_spec::TextSpec& spec, Declarations& list) {
  const auto put = [&](std::string_view name, std::string value) { list.emplace_back(name, std::move(value)); };
  // The page's base sheet makes elements flex boxes, which would lay out runs of text as separate
  // flex items. Text therefore becomes a block, unless the list already holds a display.
  if (std::none_of(list.begin(), list.end(), [](const Declaration& d) { return d.first == "display"; }))
    put("display", "block");
  const text::FontSpec& font = spec.font;
  switch (font.family.kind) {
    case text::Family::Kind::Sans: put("font-family", "var(--vorn-sans)"); break;
    case text::Family::Kind::Mono:
    case text::Family::Kind::SystemMono: put("font-family", "var(--vorn-mono)"); break;
    case text::Family::Kind::Named: put("font-family", family_list(font.family.name)); break;
  }
  put("font-size", px(font.size));
  put("font-weight", number(font.weight));
  // Without a line height of its own the font gets 1.25 times its size: 16 gives 20px. The
  // declaration is written in either case, because the export walk later replaces its value for
  // text that does not wrap.
  put("line-height", px(font.line_height > 0 ? font.line_height : 1.25f * font.size));
  if (font.letter_spacing != 0) put("letter-spacing", px(font.letter_spacing));
  if (font.italic) put("font-style", "italic");
  put("color", color(spec.color));
  // An align of 0 writes nothing and leaves the start edge. Justify comes afterwards under the
  // same property name, so it wins over centre and right.
  if (spec.align == 1) put("text-align", "center");
  else if (spec.align >= 2) put("text-align", "right");
  if (spec.justify) put("text-align", "justify");
  // An ellipsis appears only where the line cannot wrap and its overflow is hidden, so the three
  // go together and spec.wrap is not consulted.
  if (spec.elide) {
    put("white-space", "pre");
    put("overflow", "hidden");
    put("text-overflow", "ellipsis");
  } else {
    put("white-space", spec.wrap ? "pre-wrap" : "pre");
    if (spec.wrap && spec.avoid_orphans) put("text-wrap", "pretty");
  }
}

namespace {

// True at a UTF-8 continuation byte, one of the form 10xxxxxx. In a two-byte character, offset 0
// is a boundary and offset 1 is inside. The end of the text counts as a boundary.
bool inside_character(std::string_view text, size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// Writes only the fields the span sets; the rest is inherited from the text element. The result
// goes unescaped into a double-quoted attribute, so no value added here may contain a double
// quote.
std::string span_style(const text::span::Span& s) {
  std::string out;
  if (s.weight) out += "font-weight:" + number(*s.weight) + ";";
  if (s.mono) out += "font-family:var(--vorn-mono);";
  if (s.size) out += "font-size:" + px(*s.size) + ";";
  if (s.color) out += "color:" + color(*s.color) + ";";
  if (s.highlight) out += "background:" + color(*s.highlight) + ";border-radius:3px;padding:0 " + px(s.highlight_pad) + ";";
  if (s.underline) {
    // An all-zero underline colour stands for the text's own colour.
    const bool own = *s.underline == color::Color{};
    out += own ? "text-decoration:underline;" : "text-decoration:underline " + color(*s.underline) + ";";
  }
  if (s.italic) out += "font-style:italic;";
  while (!out.empty() && out.back() == ';') out.pop_back();
  return out;
}

}  // namespace

std::string text_html(const el::text_spec::TextSpec& spec) {
  const std::string_view text = spec.content;
  const size_t length = text.size();
  // The text is cut wherever a span or link starts or ends, so style and link are constant within
  // a piece. For abcdef with a span over 1 to 4 and a link over 2 to 6, the cuts 0, 1, 2, 4, 6
  // give a, b, cd and ef.
  std::vector<size_t> cuts{0, length};
  const auto add = [&](size_t at) {
    // An offset past the text or within a character makes no cut, so no character is split between
    // two tags. A range that ends past the text still covers the last piece.
    if (at <= length && !inside_character(text, at)) cuts.push_back(at);
  };
  for (const text::span::Span& s : spec.spans) {
    add(s.start);
    add(s.end);
  }
  // A link whose address could run script in the page is written as its text alone.
  std::vector<const text::span::Link*> links;
  for (const text::span::Link& l : spec.rare->links) {
    add(l.start);
    add(l.end);
    if (link_is_safe(l.url)) links.push_back(&l);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // Empty text leaves the single cut 0 once duplicates are gone, and so has no piece to write.
  if (cuts.size() < 2) return {};

  std::string out;
  const text::span::Link* open = nullptr;
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const size_t a = cuts[k], b = cuts[k + 1];
    const auto covers = [&](uint32_t start, uint32_t end) { return start <= a && end >= b; };
    const auto link = std::find_if(links.begin(), links.end(), [&](const auto* l) { return covers(l->start, l->end); });
    const text::span::Link* found = link != links.end() ? *link : nullptr;
    // One anchor stays open over neighbouring pieces of the same link, with the spans nested
    // inside it. It is closed before another opens, so anchors never nest. Where links overlap,
    // the first in the list wins.
    if (found != open) {
      if (open) out += "</a>";
      if (found) out += "<a href=\"" + escape(found->url) + "\">";
      open = found;
    }
    // The last span that covers the piece wins outright and styles are not merged: with bold over
    // 0 to 6 and a later italic over 2 to 4, the piece from 2 to 4 is italic only.
    const text::span::Span* span = nullptr;
    for (const text::span::Span& s : spec.spans)
      if (covers(s.start, s.end)) span = &s;
    // Escaping has to follow the cutting, because the offsets count bytes of the raw text.
    const std::string run = escape(text.substr(a, b - a));
    const std::string style = span ? span_style(*span) : std::string();
    if (!style.empty()) out += "<span style=\"" + style + "\">" + run + "</span>";
    else out += run;
  }
  if (open) out += "</a>";
  return out;
}

}  // namespace vorn::runtime::web_export::css
