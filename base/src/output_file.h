#pragma once
// Writing a tool's output file. Every probe and runner output is named on a command line, so
// the name is outside input: the file is only ever a regular file in a folder that already
// exists, written whole through a temporary beside it and renamed into place, so a reader never
// sees half a file and a device, pipe, link or folder at the path is never written through.
//
// The temporaries are named ".<name>.part-<pid>-<n>". A write that fails removes its own, and so
// does a run stopped by a catchable signal or a fatal stop; the temporaries of a run killed
// outright are removed by the next run that writes into the same folder, once their process is
// gone. A file larger than the process may write (SIGXFSZ) is a failed write, not a kill.
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Fills the open temporary file; returns an empty string on success or what went wrong.
using WriteContents = std::function<std::string(std::FILE* file)>;

// Checks that `path` may be written: not empty, naming a file (not a folder) in a folder that
// exists, and either absent or a regular file. The error is one line naming the path.
std::expected<void, std::string> check_output_path(const std::filesystem::path& path);

// Checks that `folder` is a folder that exists (not a link to one): where a run writes a series
// of files. The error is one line naming the folder.
std::expected<void, std::string> check_output_folder(const std::filesystem::path& folder);

// A temporary beside the output path, created exclusively (never through a link) and removed
// again unless `commit` renamed it over the path. For writers that fill the file themselves or
// hand its name to another program.
class OutputTemporary {
 public:
  // Checks `path` as `check_output_path` does, clears the folder of dead runs' temporaries (once
  // per folder and process) and creates the temporary.
  static std::expected<OutputTemporary, std::string> create(const std::filesystem::path& path);

  OutputTemporary(OutputTemporary&& other) noexcept;
  OutputTemporary& operator=(OutputTemporary&& other) noexcept;
  OutputTemporary(const OutputTemporary&) = delete;
  OutputTemporary& operator=(const OutputTemporary&) = delete;
  ~OutputTemporary();

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporary() const { return temporary_; }
  // The open descriptor, handed over: the caller closes it.
  int take_fd();

  // Flushes the temporary to the device and renames it over the target; on failure the
  // temporary is removed. The error is one line naming the target.
  std::expected<void, std::string> commit();

 private:
  OutputTemporary(std::filesystem::path target, std::filesystem::path temporary, int fd, int slot);
  void discard();

  std::filesystem::path target_, temporary_;
  int fd_ = -1;
  int slot_ = -1;  // where the temporary is listed for removal on a signal, or -1
};

// Checks the path as above, writes a new temporary file in the same folder, lets `write` fill
// it, flushes it to the device and renames it over `path`. On any failure the temporary is
// removed and whatever was at `path` stays as it was.
std::expected<void, std::string> write_output_file(const std::filesystem::path& path, const WriteContents& write);

// Removes, from `folder`, the temporaries this writer names for runs whose process no longer
// exists (only regular files owned by this user); the count removed. Runs by itself before the
// first write into a folder.
std::size_t remove_dead_temporaries(const std::filesystem::path& folder);

// Whether `name` is one of this writer's temporaries, and the process id it carries.
std::optional<long> temporary_owner(std::string_view name);

}  // namespace vorn
