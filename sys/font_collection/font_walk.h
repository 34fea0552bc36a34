#pragma once
// The one-time walk over the font folders: depth first from a stack of roots, at most a fixed
// number of folders read, every font file listed once with its matching key.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sys::font_collection {

struct FontFile {
  std::string key;   // lower-cased file name without spaces and full stops ("sfnsttf")
  std::string path;
};

struct WalkPlan {
  std::vector<std::string> stack;  // popped from the back
  std::string assets_folder;       // its entries starting with assets_prefix are pushed too
  std::string assets_prefix;
  size_t folder_cap = 4097;        // folders read at most
};

std::vector<FontFile> walk_font_dirs(const WalkPlan& plan);

// The key of a file name, or empty when the name is not a font file name (.ttf .otf .ttc .otc).
std::string font_file_key(std::string_view file_name);

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace sys::font_collection
