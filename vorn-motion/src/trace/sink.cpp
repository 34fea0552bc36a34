/*
 * Opens a file and passes bytes to its descriptor, turning a failed open or write into the text of
 * its errno.
 */
#include "vorn-motion/src/trace/sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorn_motion::trace {

FdSink::~FdSink() {
  if (owned_) ::close(fd_);
}

std::unique_ptr<FdSink> FdSink::create(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<FdSink>(fd, true);
}

std::optional<std::string> FdSink::write(std::string_view bytes) {
  // One call may take part of the bytes, so the loop drops what went out and offers the rest. An
  // interrupted call is repeated, as it wrote nothing.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string(std::strerror(errno));
    }
    bytes.remove_prefix(size_t(n));
  }
  return std::nullopt;
}

// Nothing is buffered here: every write goes straight to the descriptor.
std::optional<std::string> FdSink::flush() { return std::nullopt; }

}  // namespace vorn_motion::trace
