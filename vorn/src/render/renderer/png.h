#pragma once
// Saving read-back frames as PNG files.
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace vorn::render {

struct IoError {
  std::error_code code;
  std::string message;  // one line: what failed and why
};

// Writes tightly packed 8-bit RGBA rows (width x height x 4 bytes) as an sRGB PNG, as an output
// file (base/src/output_file.h): only a regular file in a folder that exists, through a
// temporary beside it that replaces `path` only once complete, so a failed write never leaves a
// broken file where a good one was. The message names the path.
std::expected<void, IoError> write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                                       std::span<const std::uint8_t> rgba);

// Encodes the same PNG into a file the caller opened (and closes): for writers that own how the
// file is created, such as the probes' output files.
std::expected<void, IoError> write_png_to(std::FILE* file, std::uint32_t width, std::uint32_t height,
                                          std::span<const std::uint8_t> rgba);

}  // namespace vorn::render
