#pragma once
// Writing a tool's output file. Every probe that writes a file names it on its command line, so
// the name is outside input: the file is only ever a regular file in a folder that already
// exists, written whole through a temporary beside it and renamed into place, so a reader never
// sees half a file and a device, pipe, link or folder at the path is never written through.
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace vorn {

// Fills the open temporary file; returns an empty string on success or what went wrong.
using WriteContents = std::function<std::string(std::FILE* file)>;

// Checks that `path` may be written: not empty, naming a file (not a folder) in a folder that
// exists, and either absent or a regular file. The error is one line naming the path.
std::expected<void, std::string> check_output_path(const std::filesystem::path& path);

// Checks the path as above, writes a new temporary file in the same folder (created exclusively,
// never through a link), lets `write` fill it, flushes it to the device and renames it over
// `path`. On any failure the temporary is removed and whatever was at `path` stays as it was.
std::expected<void, std::string> write_output_file(const std::filesystem::path& path, const WriteContents& write);

}  // namespace vorn
