#include "base/src/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/src/quoted.h"

namespace vorn {

std::expected<InputFile, std::string> open_input_file(const std::filesystem::path& path, std::string_view what) {
  const std::string name = what.empty() ? vorn::quoted(path.string()) : std::string(what) + " " + vorn::quoted(path.string());
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected("cannot read " + name + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(name + " is not a regular file");
  }
  // Reads block as usual from here on.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected("cannot read " + name + ": " + std::strerror(err));
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    const int err = errno;
    ::close(fd);
    return std::unexpected("cannot read " + name + ": " + std::strerror(err));
  }
  return InputFile(file);
}

}  // namespace vorn
