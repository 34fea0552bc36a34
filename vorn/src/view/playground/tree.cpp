// The story list's model: names into group paths, the list order, the rows for a filter and
// folds, and keeping the selection out of folded groups.
#include <algorithm>
#include <limits>

#include "base/src/utf8.h"
#include "vorn/src/view/playground/core.h"
#include "vorn/src/view/playground/split.h"
#include "vorn/src/core/text_case/case.h"

namespace vorn::playground {

// `first` 3 gives "playground-group-3" at depth 0 and "playground-group-3-1" at depth 1; the depth
// separates nested groups that share a first item.
std::string tree::Row::header_key(size_t first, size_t depth) {
  std::string key = "playground-group-" + std::to_string(first);
  if (depth > 0) key += "-" + std::to_string(depth);
  return key;
}

namespace live {
namespace {

std::string lower_text(std::string_view text) {
  return text::case_::transform(text, text::case_::Case::Lower).first;
}

// The words of a filter, split at runs of white space.
std::vector<std::string_view> filter_words(std::string_view text) {
  std::vector<std::string_view> words;
  // `npos` means no word is open, so repeated white space yields no empty words. The words are
  // views into `text`, which must outlive them.
  size_t start = std::string_view::npos;
  for (size_t at = 0; at < text.size();) {
    const utf8::Char c = utf8::decode(text, at);
    if (utf8::is_white_space(c.code)) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
    at += c.length;
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

// The slash test keeps sibling names apart: "UI" holds "UI" and "UI/Menus" but not "UIKit".
bool group_holds(std::string_view group, std::string_view outer) {
  return group == outer || (group.size() > outer.size() && group.starts_with(outer) && group[outer.size()] == '/');
}

}  // namespace

// Scenes take the first indices and pages follow: with two scenes, item 2 is `page_names[0]`. An
// index past both gives an empty name.
std::string_view Core::name(size_t item) const {
  if (item < scene_names.size()) return scene_names[item];
  if (item < item_count()) return page_names[item - scene_names.size()];
  return {};
}

std::string_view Core::group(size_t item) const { return split(name(item), is_scene(item) ? "Scenes" : "Pages").first; }

std::string_view Core::leaf(size_t item) const { return split(name(item), is_scene(item) ? "Scenes" : "Pages").second; }

// Outermost first, each entry a full path: "A/B/C" gives "A", "A/B", "A/B/C". There is always at
// least one entry, so callers may rely on depth 0.
std::vector<std::string_view> Core::groups_of(size_t item) const {
  const std::string_view whole = group(item);
  std::vector<std::string_view> path;
  for (size_t at = whole.find('/'); at != std::string_view::npos; at = whole.find('/', at + 1))
    path.push_back(whole.substr(0, at));
  path.push_back(whole);
  return path;
}

std::optional<std::string_view> Core::parent(std::string_view group) {
  const size_t slash = group.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return group.substr(0, slash);
}

// Appends `items` to `out` with each group's members made adjacent, recursing one path level at a
// time. `rows` needs that adjacency in `order`, since it emits a header again whenever a group is
// left and re-entered.
void Core::gather(std::span<const size_t> items, size_t depth, std::span<const std::string> group_order,
                  std::vector<size_t>& out) const {
  struct Bucket {
    std::optional<std::string_view> label;
    std::vector<size_t> items;
  };
  std::vector<Bucket> buckets;
  for (const size_t item : items) {
    const std::vector<std::string_view> path = groups_of(item);
    if (depth < path.size()) {
      auto found = std::find_if(buckets.begin(), buckets.end(), [&](const Bucket& b) { return b.label == path[depth]; });
      if (found == buckets.end()) found = buckets.insert(buckets.end(), Bucket{path[depth], {}});
      found->items.push_back(item);
    } else {
      // An item whose path ends here gets a bucket of its own, so it keeps its place among the
      // subgroups.
      buckets.push_back(Bucket{std::nullopt, {item}});
    }
  }
  // Only top-level groups follow `group_order`; unlisted ones rank last, and the stable sort
  // leaves them in first-seen order. With "B" listed, A, B, C becomes B, A, C.
  if (depth == 0) {
    const auto rank = [&](const Bucket& bucket) {
      if (!bucket.label) return std::numeric_limits<size_t>::max();
      const auto at = std::find(group_order.begin(), group_order.end(), *bucket.label);
      return at == group_order.end() ? std::numeric_limits<size_t>::max() : static_cast<size_t>(at - group_order.begin());
    };
    std::stable_sort(buckets.begin(), buckets.end(), [&](const Bucket& a, const Bucket& b) { return rank(a) < rank(b); });
  }
  for (const Bucket& bucket : buckets) {
    if (bucket.label) gather(bucket.items, depth + 1, group_order, out);
    else out.push_back(bucket.items.front());
  }
}

std::string_view Core::filter_text() const { return utf8::trim_white_space(controls.filter.text()); }

// Each word must occur somewhere in the full name, in any order and ignoring case: "but ui"
// matches "UI/Button".
bool Core::matches(size_t item) const {
  const std::string_view filter = filter_text();
  if (filter.empty()) return true;
  const std::string lowered_name = lower_text(name(item));
  // Kept in a local because the words below are views into it.
  const std::string lowered_filter = lower_text(filter);
  for (const std::string_view word : filter_words(lowered_filter))
    if (lowered_name.find(word) == std::string::npos) return false;
  return true;
}

std::vector<tree::Row> Core::rows() const {
  std::vector<tree::Row> rows;
  std::vector<std::string_view> shown_path;
  for (const size_t item : order) {
    if (!matches(item)) continue;
    const std::vector<std::string_view> path = groups_of(item);
    // Counts the leading groups shared with the previous matching item; only deeper ones need
    // headers. Going from group "A" to "A/B" adds just the "A/B" header.
    size_t common = 0;
    while (common < shown_path.size() && common < path.size() && shown_path[common] == path[common]) ++common;
    shown_path.resize(common);
    bool hidden = std::any_of(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(common),
                              [&](std::string_view g) { return is_folded(g); });
    for (size_t depth = common; depth < path.size(); ++depth) {
      if (!hidden) {
        const auto first = std::find_if(order.begin(), order.end(), [&](size_t i) { return group_holds(group(i), path[depth]); });
        rows.push_back({tree::Row::Header{std::string(path[depth]), depth, first == order.end() ? item : *first}});
      }
      // Updated after the header is pushed, so a folded group still shows its own header and hides
      // only what lies below.
      hidden = hidden || is_folded(path[depth]);
      // Recorded even when hidden; otherwise the next item of a folded group would repeat its
      // header.
      shown_path.push_back(path[depth]);
    }
    if (!hidden) rows.push_back({tree::Row::Item{item, path.size()}});
  }
  return rows;
}

std::optional<size_t> Core::first_shown() const {
  for (const tree::Row& row : rows())
    if (const auto* item = std::get_if<tree::Row::Item>(&row.kind)) return item->index;
  return std::nullopt;
}

// None means either that the selected item already matches or that nothing does. Folds play no
// part here, unlike in `first_shown`.
std::optional<size_t> Core::first_match() const {
  if (!selected_group && is_item(selected) && matches(selected)) return std::nullopt;
  for (const size_t item : order)
    if (matches(item)) return item;
  return std::nullopt;
}

// Moves the selection to the outermost folded group around it: with "A" and "A/B" both folded, an
// item in "A/B" gives way to "A".
void Core::settle() {
  if (!open) return;
  if (!selected_group) {
    if (!is_item(selected)) return;
    for (const std::string_view g : groups_of(selected)) {
      if (is_folded(g)) {
        selected_group = std::string(g);
        return;
      }
    }
    return;
  }
  // The selected group itself is left out, as its header stays visible when folded. Parents are
  // gathered innermost first, hence the reverse walk.
  std::vector<std::string_view> ancestors;
  for (std::optional<std::string_view> up = parent(*selected_group); up; up = parent(*up)) ancestors.push_back(*up);
  for (auto at = ancestors.rbegin(); at != ancestors.rend(); ++at) {
    if (is_folded(*at)) {
      // The ancestors are views into `selected_group`, so the new path is copied before the
      // assignment, and the loop must not go on after it.
      selected_group = std::string(*at);
      return;
    }
  }
}

}  // namespace live
}  // namespace vorn::playground
