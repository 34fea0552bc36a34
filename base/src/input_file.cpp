/*
 * Opens regular files only and reads them whole up to a limit. read_input_file gets its stream
 * from open_input_file as an InputFile, which closes it on every return, and both report a failure
 * as one line that starts from name_of.
 */
#include "base/src/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/src/quoted.h"

namespace vorn {
namespace {

std::string name_of(const std::filesystem::path& path, std::string_view what) {
  return what.empty() ? vorn::quoted(path.string()) : std::string(what) + " " + vorn::quoted(path.string());
}

std::string size_text(std::size_t bytes) {
  // 3145728 gives "3 MiB" and 1500 gives "1500 bytes", so no size is rounded.
  if (bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::expected<InputFile, std::string> open_input_file(const std::filesystem::path& path, std::string_view what) {
  const std::string name = name_of(path, what);
  // O_NOCTTY keeps a terminal at the path from becoming the controlling one; O_CLOEXEC keeps the
  // descriptor out of programs started later.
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
  // On success the stream owns fd; on failure fd must still be closed here.
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    const int err = errno;
    ::close(fd);
    return std::unexpected("cannot read " + name + ": " + std::strerror(err));
  }
  return InputFile(file);
}

std::expected<std::string, std::string> read_input_file(const std::filesystem::path& path, std::string_view what,
                                                        std::size_t max_bytes) {
  auto file = open_input_file(path, what);
  if (!file) return std::unexpected(file.error());
  const auto too_large = [&] { return name_of(path, what) + " is larger than " + size_text(max_bytes); };
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file->get());
    // Tested before the append, so `bytes` never exceeds the limit; a file of exactly max_bytes
    // passes.
    if (bytes.size() + n > max_bytes) return std::unexpected(too_large());
    bytes.append(buffer, n);
    // A short read means end of file or an error, which ferror tells apart below.
    if (n < sizeof buffer) break;
  }
  if (std::ferror(file->get())) return std::unexpected("cannot read " + name_of(path, what) + ": read error");
  return bytes;
}

}  // namespace vorn
