// The HTML exporter: one element per block group, inline marks as nested phrase elements
// reopened for every segment, pills as spans with a "data-pill" attribute. Nothing else.
#include <algorithm>

#include "vorn/src/text/edit/html.h"
#include "vorn/src/text/edit/text_edit.h"

namespace vorn::edit::html {

using model::MarkKind;
using model::MarkRange;

namespace {

// Writes a byte range of a document as an HTML fragment in three layers that append to one string.
// serialize_html() clips the paragraphs to the range and groups the lines into block elements,
// serialize_inline() cuts a line at its pills, and serialize_marks() cuts what remains into
// segments with an unchanging set of marks. Document text and payloads pass through escape_html()
// on the way out. The stack of open lists is carried from one list line to the next and emptied
// when the run of list lines ends.
struct SelectedLine {
  uint64_t start = 0;
  uint64_t end = 0;
  model::Block block;
  // True when the line continues the one before it, so it follows a <br> instead of opening an
  // element of its own.
  bool joined = false;
};

// Nesting order of the inline elements, lowest outermost, so a link encloses the other marks on
// the same text.
int order_of(MarkKind kind) {
  switch (kind) {
    case MarkKind::Link: return 0;
    case MarkKind::Strong: return 1;
    case MarkKind::Em: return 2;
    case MarkKind::Underline: return 3;
    case MarkKind::Strike: return 4;
    case MarkKind::Code: return 5;
    case MarkKind::Pill: return 6;
  }
  return 6;
}

void open_tag(const MarkRange& r, std::string& out) {
  switch (r.mark.kind) {
    case MarkKind::Link:
      out += "<a href=\"";
      // The address sits inside a double-quoted attribute, so a quote in it must be escaped or it
      // would end the attribute.
      escape_html(r.mark.payload, out);
      out += "\">";
      break;
    case MarkKind::Strong: out += "<strong>"; break;
    case MarkKind::Em: out += "<em>"; break;
    case MarkKind::Underline: out += "<u>"; break;
    case MarkKind::Strike: out += "<s>"; break;
    case MarkKind::Code: out += "<code>"; break;
    case MarkKind::Pill: break;
  }
}

// Must have a closing tag for each kind that open_tag() opens. Pills write nothing in either,
// since serialize_inline() writes their span.
void close_tag(const MarkRange& r, std::string& out) {
  switch (r.mark.kind) {
    case MarkKind::Link: out += "</a>"; break;
    case MarkKind::Strong: out += "</strong>"; break;
    case MarkKind::Em: out += "</em>"; break;
    case MarkKind::Underline: out += "</u>"; break;
    case MarkKind::Strike: out += "</s>"; break;
    case MarkKind::Code: out += "</code>"; break;
    case MarkKind::Pill: break;
  }
}

void close_list(ListKind kind, std::string& out) { out += kind == ListKind::Ordered ? "</ol>" : "</ul>"; }

}  // namespace

// Copies the stretches between special characters in one piece. The four characters are ASCII, so
// a byte scan cannot hit the middle of a UTF-8 character.
void escape_html(std::string_view text, std::string& out) {
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '"': entity = "&quot;"; break;
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      // This continues the for loop, not the switch, so an ordinary byte just lengthens the
      // pending stretch.
      default: continue;
    }
    out.append(text.substr(from, i - from));
    out += entity;
    from = i + 1;
  }
  out.append(text.substr(from));
}

void serialize_marks(const TextEdit& doc, uint64_t a, uint64_t b, std::string& out) {
  if (a >= b) return;
  std::string_view text = doc.text();
  std::vector<const MarkRange*> taken;
  for (const MarkRange& r : doc.marks) {
    // Ranges are half open: a mark that ends exactly at `a` or starts at `b` does not touch the
    // text.
    if (r.mark.kind == MarkKind::Pill || !(r.start < b && r.end > a)) continue;
    // A link whose address fails the link test is written as its text alone.
    if (r.mark.kind == MarkKind::Link && !is_safe_href(r.mark.payload)) continue;
    taken.push_back(&r);
  }
  if (taken.empty()) {
    escape_html(text.substr(a, b - a), out);
    return;
  }
  // Overlapping marks cannot be nested directly, so the text is cut at each mark edge. Strong at 2
  // to 6 and em at 4 to 8 within 0 to 10 give the cuts 0, 2, 4, 6, 8, 10, and em is opened once
  // for 4 to 6 and again for 6 to 8.
  std::vector<uint64_t> bounds = {a, b};
  for (const MarkRange* r : taken) {
    bounds.push_back(std::clamp(r->start, a, b));
    bounds.push_back(std::clamp(r->end, a, b));
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

  std::vector<const MarkRange*> in_force;
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    uint64_t p = bounds[i], q = bounds[i + 1];
    in_force.clear();
    for (const MarkRange* r : taken) {
      // Testing the segment's start is enough, because no mark begins or ends inside a segment.
      if (r->start <= p && r->end > p) in_force.push_back(r);
    }
    std::stable_sort(in_force.begin(), in_force.end(),
                     [](const MarkRange* x, const MarkRange* y) { return order_of(x->mark.kind) < order_of(y->mark.kind); });
    for (const MarkRange* r : in_force) open_tag(*r, out);
    escape_html(text.substr(p, q - p), out);
    // Tags close in the reverse of their opening order, which keeps the elements properly nested.
    for (auto it = in_force.rbegin(); it != in_force.rend(); ++it) close_tag(**it, out);
  }
}

void serialize_inline(const TextEdit& doc, uint64_t a, uint64_t b, std::string& out) {
  uint64_t at = a;
  for (const MarkRange& r : doc.marks) {
    // A pill is written as a pill only if it lies wholly within the range and does not start
    // before `at`. One cut by the selection, or overlapping a pill already written, keeps its text
    // but loses its span.
    if (r.mark.kind != MarkKind::Pill || r.start < at || r.end > b || r.start >= r.end) continue;
    serialize_marks(doc, at, r.start, out);
    out += "<span data-pill=\"";
    escape_html(r.mark.payload, out);
    out += "\">";
    serialize_marks(doc, r.start, r.end, out);
    out += "</span>";
    at = r.end;
  }
  serialize_marks(doc, at, b, out);
}

std::string serialize_html(const TextEdit& doc, uint64_t start, uint64_t end) {
  const uint64_t len = doc.text().size();
  const uint64_t s = std::min(start, len);
  // The end is never less than the start, so a reversed range is treated as empty.
  const uint64_t e = std::max(s, std::min(end, len));
  const bool empty_range = start >= e;
  // A bare caret exports nothing in plain paragraphs. If some block has another kind, the caret's
  // line is exported as an empty element, such as <ul><li></li></ul> for a bullet line.
  if (empty_range &&
      std::all_of(doc.blocks.begin(), doc.blocks.end(), [](const model::Block& b) { return b.kind == model::Paragraph; })) {
    return {};
  }

  std::vector<Paragraph> paragraphs = doc.paragraphs();
  std::vector<SelectedLine> lines;
  const uint64_t caret_line = empty_range ? doc.line_of_byte(s) : 0;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    const Paragraph& p = paragraphs[i];
    if (empty_range) {
      if (p.line == caret_line) lines.push_back({s, s, p.block, false});
      continue;
    }
    bool last = i + 1 == paragraphs.size();
    uint64_t clip_start = std::max(s, p.start), clip_end = std::min(e, p.end);
    if (p.start > e || p.end + (last ? 0 : 1) < s || clip_start > clip_end) continue;
    // A clip without width counts only for an empty line that starts before the selection's end.
    // In "ab\n\ncd", selecting 0 to 4 keeps the empty line at 3, but not "cd", which the selection
    // merely touches.
    if (clip_start == clip_end && !(p.start == p.end && s <= p.start && p.start < e)) continue;
    // A soft line at the very start of the selection has no selected line before it to join, so it
    // opens its own element.
    lines.push_back({clip_start, clip_end, p.block, p.soft && p.start > s});
  }

  std::string out;
  std::vector<ListKind> stack;
  size_t i = 0;
  while (i < lines.size()) {
    const SelectedLine& first = lines[i];
    uint8_t kind = first.block.kind;
    if (kind == model::Paragraph || kind == model::Quote) {
      const char* open = kind == model::Quote ? "<blockquote>" : "<p>";
      const char* close = kind == model::Quote ? "</blockquote>" : "</p>";
      out += open;
      serialize_inline(doc, first.start, first.end, out);
      ++i;
      while (i < lines.size() && lines[i].joined && lines[i].block.kind == kind) {
        out += "<br>";
        serialize_inline(doc, lines[i].start, lines[i].end, out);
        ++i;
      }
      out += close;
    } else if (kind == model::CodeBlock) {
      out += "<pre><code>";
      // Code is written as escaped text without marks or pills, and neighbouring code lines share
      // one element whether or not they are joined.
      escape_html(doc.text().substr(first.start, first.end - first.start), out);
      ++i;
      while (i < lines.size() && lines[i].block.kind == model::CodeBlock) {
        out += "\n";
        escape_html(doc.text().substr(lines[i].start, lines[i].end - lines[i].start), out);
        ++i;
      }
      out += "</code></pre>";
    } else {
      // This branch takes each kind not handled above and advances only over list lines. A new
      // kind of block that is not a list needs its own branch, or the outer loop would never end.
      while (i < lines.size() && lines[i].block.is_list()) {
        const SelectedLine& line = lines[i];
        ListKind k = line.block.kind == model::Numbered ? ListKind::Ordered : ListKind::Unordered;
        // Levels above 3 are treated as 3, so at most four lists are open at once.
        size_t level = std::min<size_t>(line.block.level, 3);
        while (stack.size() > level + 1) {
          close_list(stack.back(), out);
          stack.pop_back();
        }
        // A list of the other kind at the same level cannot be continued, so it is closed here and
        // the loop below opens the right one.
        if (stack.size() == level + 1 && stack.back() != k) {
          close_list(stack.back(), out);
          stack.pop_back();
        }
        while (stack.size() <= level) {
          // A skipped level is filled with the kind of the list around it. Going from a bullet at
          // level 0 to a number at level 2 opens a <ul> and then an <ol>.
          ListKind opened = stack.size() == level ? k : (stack.empty() ? k : stack.back());
          out += opened == ListKind::Ordered ? "<ol>" : "<ul>";
          stack.push_back(opened);
        }
        out += "<li>";
        serialize_inline(doc, line.start, line.end, out);
        ++i;
        while (i < lines.size() && lines[i].joined && lines[i].block.kind == line.block.kind &&
               lines[i].block.level == line.block.level) {
          out += "<br>";
          serialize_inline(doc, lines[i].start, lines[i].end, out);
          ++i;
        }
        out += "</li>";
      }
      // Lists still open are closed before another block starts or the fragment ends.
      while (!stack.empty()) {
        close_list(stack.back(), out);
        stack.pop_back();
      }
    }
  }
  return out;
}

}  // namespace vorn::edit::html
