/*
 * Joins the element lists of several window widths into one page, a style sheet and a body. The
 * first list alone supplies the body's elements, order, attributes and content; the other widths
 * only change how those elements look. Each element is matched across widths by key path, its
 * declarations are brought to a common set of names, and it gets a class wherever its block
 * differs from the width before. Later widths become min-width rules in the order given, so the
 * caller must pass the widths in ascending order.
 */
#include "vorn/src/tooling/web_export/page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

#include "vorn/src/tooling/web_export/css.h"

namespace vorn::runtime::web_export::page {

namespace {

// Widths past this number are ignored. It also sizes the match arrays and the range of class
// letters, a to f.
constexpr size_t kMaxWidths = 6;

// The rule for descendants weighs as much as a single class, so the class rules must follow this
// text in the sheet to override it. The :where form takes the weight off the automatic image
// height, which lets a class set another.
constexpr std::string_view kBaseSheet =
    "[data-vorn-static],[data-vorn-static] *{box-sizing:border-box;display:flex;position:relative;margin:0;"
    "padding:0;min-width:0;border:0 solid transparent}[data-vorn-static] a{color:inherit;text-decoration:none}"
    "[data-vorn-static] .t>*{display:inline;position:static}[data-vorn-static] img{display:block}"
    ":where([data-vorn-static]) img{height:auto}[data-vorn-static] svg{display:block;position:absolute;inset:0}";

// One width's elements by key path, each path's elements in list order: the n-th element of a
// path at one width is the same element as the n-th of that path at another.
using PathMap = std::unordered_map<std::string_view, std::vector<const ExportNode*>>;

// One width's distinct declaration blocks and their classes, in the order they were made.
struct RuleTable {
  // The views in made point into this map's keys and values. That holds because map entries do not
  // move when others are added; a container that relocates its entries would break them.
  std::map<std::string, std::string, std::less<>> by_block;
  std::vector<std::pair<std::string_view, std::string_view>> made;  // (class, block)
};

// The letter keeps the widths' classes apart and the name from starting with a digit. The count
// follows in base 36: at position 0, count 0 gives a0 and count 36 gives a10.
std::string class_name(size_t position, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string digits;
  do {
    digits += kDigits[count % 36];
    count /= 36;
  } while (count > 0);
  std::reverse(digits.begin(), digits.end());
  return std::string(1, static_cast<char>('a' + position)) + digits;
}

const std::string* last_value(const ExportNode& node, std::string_view name) {
  const std::string* found = nullptr;
  for (const auto& [n, value] : node.style)
    if (n == name) found = &value;
  return found;
}

// Narrower rules still apply at wider windows, so a name this width does not set must be reset,
// not left out. If only the first width sets padding, the second gets padding:0. The shared order
// of names also lets blocks be compared as plain text.
std::string block_of(const ExportNode& node, const std::vector<std::string_view>& names) {
  std::string block;
  for (const std::string_view name : names) {
    if (!block.empty()) block += ';';
    const std::string* value = last_value(node, name);
    block.append(name).append(":").append(value ? std::string_view(*value) : initial(name));
  }
  return block;
}

// Equal blocks at one width share a class. The map's size before insertion numbers the new one, so
// numbers run from 0 without gaps.
std::string_view rule_class(RuleTable& table, size_t position, const std::string& block) {
  auto at = table.by_block.find(block);
  if (at == table.by_block.end()) {
    at = table.by_block.emplace(block, class_name(position, table.by_block.size())).first;
    table.made.emplace_back(at->second, at->first);
  }
  return at->second;
}

// Rounds up so that the browser is not told a picture is narrower than it is: 333 of 1000 gives
// 34. The viewport width must be above zero.
int viewport_share(float element_width, float viewport_width) {
  // Products of floats are exact in double, so exact shares stay whole before the ceiling.
  return static_cast<int>(std::ceil(double(element_width) * 100.0 / double(viewport_width)));
}

}  // namespace

// These are the values an element has under the base sheet, which can differ from CSS's own
// defaults, as with display:flex. A change to the base sheet must be repeated here.
std::string_view initial(std::string_view property) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kInitial{{
      {"margin", "0"},        {"padding", "0"},       {"row-gap", "0"},      {"column-gap", "0"},
      {"min-width", "0"},     {"flex-grow", "0"},     {"border-width", "0"}, {"border-radius", "0"},
      {"opacity", "1"},       {"flex-shrink", "1"},   {"display", "flex"},   {"position", "relative"},
      {"flex-direction", "row"}, {"flex-wrap", "nowrap"}, {"background", "none"}, {"box-shadow", "none"},
      {"filter", "none"},     {"backdrop-filter", "none"},
  }};
  for (const auto& [name, value] : kInitial)
    if (name == property) return value;
  return "unset";
}

Page page(std::span<const WidthExport> widths) {
  const size_t k = std::min(widths.size(), kMaxWidths);
  if (k == 0) return {};
  std::vector<PathMap> maps(k);
  for (size_t i = 0; i < k; ++i)
    for (const ExportNode& node : widths[i].second) maps[i][node.path].push_back(&node);

  const std::vector<ExportNode>& first = widths[0].second;
  std::vector<RuleTable> tables(k);
  std::vector<std::string> classes(first.size());
  std::vector<std::array<const ExportNode*, kMaxWidths>> matches(first.size());
  std::unordered_map<std::string_view, size_t> seen;
  for (size_t n = 0; n < first.size(); ++n) {
    // Repeated key paths are told apart by their count so far: the second element with a path here
    // is matched with the second one at each other width.
    const size_t occurrence = seen[first[n].path]++;
    auto& match = matches[n];
    match.fill(nullptr);
    for (size_t i = 0; i < k; ++i) {
      const auto at = maps[i].find(first[n].path);
      if (at != maps[i].end() && occurrence < at->second.size()) match[i] = at->second[occurrence];
    }
    std::vector<std::string_view> names;
    bool missing = false;
    for (size_t i = 0; i < k; ++i) {
      if (!match[i]) {
        missing = true;
        continue;
      }
      for (const auto& [name, value] : match[i]->style)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    // A width without the element hides it with display:none, and that would carry on to wider
    // windows. Having display in the shared names makes the widths that do have it set it back.
    if (missing && std::find(names.begin(), names.end(), "display") == names.end()) names.push_back("display");

    std::string previous;
    for (size_t i = 0; i < k; ++i) {
      std::string block = match[i] ? block_of(*match[i], names) : std::string("display:none");
      // A width needs a class only when its block differs from the one just below. Blocks A, A, B
      // give classes at the first and third widths; A, B, A gives three, since B would otherwise
      // still apply at the last.
      const bool rule = i == 0 ? !block.empty() : block != previous;
      if (rule) {
        if (!classes[n].empty()) classes[n] += ' ';
        classes[n] += rule_class(tables[i], i, block);
      }
      previous = std::move(block);
    }
  }

  Page out;
  out.style = kBaseSheet;
  for (size_t i = 0; i < k; ++i) {
    if (tables[i].made.empty()) continue;
    // The first width's rules stand outside any media query and are the base for the rest. The
    // breakpoint is written unrounded, so it matches the exported width exactly.
    if (i > 0) out.style += "@media (min-width:" + css::shortest(widths[i].first) + "px){";
    for (const auto& [name, block] : tables[i].made) out.style.append(".").append(name).append("{").append(block).append("}");
    if (i > 0) out.style += '}';
  }

  std::vector<std::string_view> open;
  for (size_t n = 0; n < first.size(); ++n) {
    const ExportNode& e = first[n];
    // Depth counts exported ancestors, so closing tags until that many are open leaves the parent
    // as the innermost one.
    while (open.size() > e.depth) {
      out.body.append("</").append(open.back()).append(">");
      open.pop_back();
    }
    std::string class_list = e.text ? "t" : "";
    if (!classes[n].empty()) class_list += (class_list.empty() ? "" : " ") + classes[n];
    std::string sizes;
    if (e.attrs.find(" srcset=") != std::string::npos) {
      // Browsers take the first condition that matches, so the widest comes first. With k of 1 the
      // loop does not run, and the unconditional share below stands alone.
      for (size_t j = k - 1; j >= 1; --j)
        if (const ExportNode* m = matches[n][j])
          sizes += "(min-width:" + css::shortest(widths[j].first) + "px) " +
                   std::to_string(viewport_share(m->width, widths[j].first)) + "vw,";
      const ExportNode* m0 = matches[n][0];
      sizes += std::to_string(m0 ? viewport_share(m0->width, widths[0].first) : 100) + "vw";
    }
    out.body.append("<").append(e.tag);
    if (e.depth == 0) out.body += " data-vorn-static";
    if (!class_list.empty()) out.body += " class=\"" + class_list + "\"";
    out.body += e.attrs;
    if (!sizes.empty()) out.body += " sizes=\"" + sizes + "\"";
    out.body += '>';
    // An img is a void element: it gets no content and no closing tag, so it must stay off the
    // open list.
    if (e.tag != "img") {
      out.body += e.inner;
      open.push_back(e.tag);
    }
  }
  while (!open.empty()) {
    out.body.append("</").append(open.back()).append(">");
    open.pop_back();
  }
  return out;
}

}  // namespace vorn::runtime::web_export::page
