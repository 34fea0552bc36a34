/*
 * Reads a whole regular file into a string within a byte limit, checking the limit against the
 * reported size first and again on each block read.
 */
#include "vorn/src/tooling/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "base/src/quoted.h"

namespace vorn::tooling {
namespace {

// A whole number of mebibytes is shortened: 1048576 gives "1 MiB", 1000000 gives "1000000 bytes".
std::string size_text(std::size_t bytes) {
  if (bytes % (1 << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
  return fmt::format("{} bytes", bytes);
}

}  // namespace

std::expected<std::string, std::string> read_input_file(const std::string& path, std::size_t max_bytes) {
  const std::string name = vorn::terminal_safe(path);
  // Non-blocking, so that opening a pipe without a writer does not wait for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::unexpected(name + ": " + std::strerror(errno));
  // Closes the descriptor on each return below, errors included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks the open descriptor, not the path, so the file checked is the file read even if the name
  // is replaced meanwhile.
  if (::fstat(fd, &st) != 0) return std::unexpected(name + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(name + ": not a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    return std::unexpected(name + ": larger than " + size_text(max_bytes));
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(name + ": " + std::strerror(errno));
    if (n == 0) return bytes;
    // The file may grow while it is read.
    if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
      return std::unexpected(name + ": larger than " + size_text(max_bytes));
    }
    // Appended after the check, so the result never exceeds max_bytes; a file of exactly that size
    // is accepted.
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace vorn::tooling
