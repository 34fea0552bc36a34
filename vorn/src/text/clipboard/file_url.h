#pragma once
// Local paths as file:// addresses and back, as the clipboard and drops carry files.
#include <optional>
#include <string>
#include <string_view>

namespace vorn::clipboard {

// An absolute path as a file:// address, every byte outside the unreserved set escaped.
std::string file_url(std::string_view path);
// A file:// address as a local path (host empty or "localhost"); none otherwise.
std::optional<std::string> file_path(std::string_view uri);

}  // namespace vorn::clipboard
