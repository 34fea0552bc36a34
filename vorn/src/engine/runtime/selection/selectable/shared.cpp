/*
 * Decides whether a path or a text from before a rebuild of the node list still matches the
 * current one. `same_keyed_path` splits both paths into keyed head and unkeyed tail and compares
 * the parts; `kept` compares text up to a byte position.
 */
#include <vector>

#include "vorn/src/engine/runtime/selection/selectable/held.h"

namespace vorn::runtime::selectable {
namespace {

// The views point into `path`, which must outlive them. An empty path gives one empty segment.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  size_t from = 0;
  for (size_t at = path.find('/'); at != std::string_view::npos; at = path.find('/', from)) {
    out.push_back(path.substr(from, at - from));
    from = at + 1;
  }
  out.push_back(path.substr(from));
  return out;
}

bool unkeyed(std::string_view segment) { return segment.starts_with('#'); }

// The head's keyed segments and the trailing run of "#" segments; none when every segment is one.
std::optional<std::pair<std::vector<std::string_view>, std::vector<std::string_view>>> split(std::string_view path) {
  // "list/#2/row/#0" splits into the head "list", "row" and the tail "#0".
  std::vector<std::string_view> all = segments(path);
  size_t tail = all.size();
  while (tail > 0 && unkeyed(all[tail - 1])) --tail;
  if (tail == 0) return std::nullopt;
  std::vector<std::string_view> head;
  for (size_t i = 0; i < tail; ++i) {
    if (!unkeyed(all[i])) head.push_back(all[i]);
  }
  return std::pair{std::move(head), std::vector<std::string_view>(all.begin() + long(tail), all.end())};
}

// A UTF-8 continuation byte (10xxxxxx) is no boundary; the end of the text is one.
bool char_boundary(std::string_view s, size_t at) {
  return at <= s.size() && (at == s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80);
}

}  // namespace

// "a/#1/b/#0" matches "a/b/#0" but not "a/b/#1". A path of "#" segments alone matches nothing, not
// even itself.
bool same_keyed_path(std::string_view a, std::string_view b) {
  const auto sa = split(a), sb = split(b);
  return sa && sb && sa->second == sb->second && sa->first == sb->first;
}

bool kept(std::string_view held, std::string_view current, size_t upto) {
  if (upto == 0) return current.starts_with(held);
  return char_boundary(held, upto) && char_boundary(current, upto) && held.substr(0, upto) == current.substr(0, upto);
}

}  // namespace vorn::runtime::selectable
