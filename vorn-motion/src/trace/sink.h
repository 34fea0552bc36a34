#pragma once
// Where a trace writes its bytes. A write or flush reports its failure as a message, so the
// trace can say once why its output stopped.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vorn_motion::trace {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of `bytes`; the reason when it could not.
  virtual std::optional<std::string> write(std::string_view bytes) = 0;
  virtual std::optional<std::string> flush() = 0;
};

// A file descriptor; closed with the sink when it owns it.
class FdSink final : public ByteSink {
 public:
  FdSink(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FdSink() override;
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;

  // Creates or truncates the file at `path`.
  static std::unique_ptr<FdSink> create(const std::string& path, std::string* error);

  std::optional<std::string> write(std::string_view bytes) override;
  std::optional<std::string> flush() override;

 private:
  int fd_;
  bool owned_;
};

}  // namespace vorn_motion::trace
