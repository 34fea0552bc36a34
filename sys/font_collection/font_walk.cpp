/*
 * Finds font files by walking folders with an explicit stack instead of recursion. Matching asset
 * folders are pushed on top of the plan's roots, so they are read first, then the roots from last
 * to first. Each folder popped has its subfolders pushed and its files kept when font_file_key
 * gives them a key. Folders and files are told apart by path text, so the folder cap is what
 * bounds the walk when links form a cycle.
 */
#include "sys/font_collection/font_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <unordered_set>

namespace sys::font_collection {

std::string lossy_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    uint8_t b = uint8_t(s[i]);
    // Length from the lead byte; 0 marks a byte that cannot start a sequence, such as a stray
    // continuation byte.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) ok = (uint8_t(s[i + k]) >> 6) == 2;
    if (ok && len > 1) {
      uint32_t c = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
      for (size_t k = 1; k < len; ++k) c = (c << 6) | (uint8_t(s[i + k]) & 0x3F);
      static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
      // Refuses overlong forms, surrogates and values past the Unicode range. C0 80 decodes to 0,
      // below the two-byte minimum of 0x80.
      ok = c >= kMin[len] && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000);
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Moves one byte only, so decoding resumes at once: E2 82 41 becomes two replacement
      // characters and then "A".
      i += 1;
    }
  }
  return out;
}

std::string font_file_key(std::string_view file_name) {
  std::string lower = lossy_utf8(file_name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  if (lower.size() <= 3) return {};
  std::string_view ext = std::string_view(lower).substr(lower.size() >= 4 ? lower.size() - 4 : 0);
  // Tested before the stops are removed, while the extension can still be recognised.
  if (ext != ".ttf" && ext != ".otf" && ext != ".ttc" && ext != ".otc") return {};
  std::string key;
  for (char c : lower) {
    if (c != ' ' && c != '.') key += c;
  }
  return key;
}

namespace {

bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);  // stat follows links
}

std::string join(const std::string& folder, const char* name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

std::vector<FontFile> walk_font_dirs(const WalkPlan& plan) {
  std::vector<std::string> stack = plan.stack;
  if (!plan.assets_folder.empty()) {
    if (DIR* dir = ::opendir(plan.assets_folder.c_str())) {
      while (dirent* entry = ::readdir(dir)) {
        if (lossy_utf8(entry->d_name).starts_with(plan.assets_prefix)) {
          stack.push_back(join(plan.assets_folder, entry->d_name));
        }
      }
      ::closedir(dir);
    }
  }
  std::unordered_set<std::string> visited;
  std::unordered_set<std::string> listed;
  std::vector<FontFile> out;
  while (!stack.empty()) {
    std::string folder = std::move(stack.back());
    stack.pop_back();
    if (visited.size() >= plan.folder_cap) continue;  // over the cap: drained unread
    // Inserted before opening, so a folder that cannot be opened still counts against the cap.
    if (!visited.insert(folder).second) continue;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) continue;
    while (dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string path = join(folder, entry->d_name);
      if (is_folder(path)) {
        stack.push_back(std::move(path));
        continue;
      }
      std::string key = font_file_key(name);
      if (key.empty()) continue;
      // insert copies the path, which leaves it free to be moved into the result.
      if (listed.insert(path).second) out.push_back({std::move(key), std::move(path)});
    }
    ::closedir(dir);
  }
  return out;
}

}  // namespace sys::font_collection
