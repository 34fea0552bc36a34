#pragma once
// Reading a file a command line names as input (a script, a pasted image): only a regular file
// is read, so a pipe, device or folder under the name cannot block or abort the run, and only
// up to a bound, so an endless or huge file cannot take the machine's memory.
#include <cstddef>
#include <expected>
#include <string>

namespace vorn::tooling {

// The file's bytes; the error is one line naming the path (its control characters escaped).
std::expected<std::string, std::string> read_input_file(const std::string& path, std::size_t max_bytes);

}  // namespace vorn::tooling
