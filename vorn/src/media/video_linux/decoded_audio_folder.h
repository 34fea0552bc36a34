#pragma once
// Where decoded audio is written: a folder of this user under the temporary directory, made
// 0700 and refused when it is a link, not a folder, not ours or open to others, so that nobody
// else can plant, read or swap the files in it. Files are named "{pid}-{n}.wav" and created
// exclusively; a process's left-over files go once that process has died.
#include <atomic>
#include <cstdint>
#include <expected>
#include <string>

namespace vorn::video::foreign {

class DecodedAudioFolder {
 public:
  // Makes or opens the folder. Error: "can't write decoded audio: {}".
  static std::expected<DecodedAudioFolder, std::string> open();
  DecodedAudioFolder(DecodedAudioFolder&& other) noexcept;
  DecodedAudioFolder& operator=(DecodedAudioFolder&&) = delete;
  ~DecodedAudioFolder();

  const std::string& path() const { return path_; }

  // Removes the day-old files of processes that no longer run; every error keeps the entry.
  void remove_files_of_dead_processes() const;

  struct NewFile {
    int fd = -1;  // open for writing; the caller closes it
    std::string path;
  };
  // Creates "{pid}-{n}.wav" with the next free n that `next` hands out (0600, never through a
  // link, never over an existing file). Error: "can't write decoded audio: {}".
  std::expected<NewFile, std::string> create(std::atomic<uint64_t>& next) const;

 private:
  DecodedAudioFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

}  // namespace vorn::video::foreign
