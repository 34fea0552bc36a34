#pragma once
// Opening a file a tool reads because its command line or its input document names it. Only a
// regular file is read: a pipe or device at the path could block for good or never end, and a
// folder holds no bytes. The path is opened without waiting (a pipe with no writer would block
// the open itself), checked on the open descriptor so that it cannot be swapped between the
// check and the read, and handed back as an ordinary blocking stream.
#include <cstddef>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vorn {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, CloseFile>;

// The open file, or one line naming the file and what is wrong with it: `what` says what the
// file should be ("the PNG", "font"), put before the quoted path.
std::expected<InputFile, std::string> open_input_file(const std::filesystem::path& path, std::string_view what);

// The whole file, opened as above, read only up to `max_bytes` so that an endless or huge file
// cannot take the machine's memory (the file may also grow while it is read); the error is one
// line as above.
std::expected<std::string, std::string> read_input_file(const std::filesystem::path& path, std::string_view what,
                                                        std::size_t max_bytes);

}  // namespace vorn
