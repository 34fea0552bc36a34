#pragma once
// One row of the playground's story list: a group header or an item.
#include <cstddef>
#include <string>
#include <variant>

namespace vorn::playground::tree {

struct Row {
  struct Header {
    std::string path;  // the group's full path
    size_t depth = 0;  // 0 for a top-level group
    size_t first = 0;  // the first item (unfiltered order) in or below the group
    friend bool operator==(const Header&, const Header&) = default;
  };
  struct Item {
    size_t index = 0;
    size_t depth = 0;  // the length of its group path
    friend bool operator==(const Item&, const Item&) = default;
  };
  std::variant<Header, Item> kind;

  // The element key of a header row. It counts the unfiltered order, so it stays the same while
  // the filter or the folds change.
  static std::string header_key(size_t first, size_t depth);
  friend bool operator==(const Row&, const Row&) = default;
};

}  // namespace vorn::playground::tree
