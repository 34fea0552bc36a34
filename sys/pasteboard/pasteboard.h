#pragma once
// The system's clipboard as typed items: each item holds forms keyed by MIME type. One process
// thread owns a pasteboard; nothing here is shared between threads.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sys::pasteboard {

// Form types, as X11 clients name them.
inline constexpr std::string_view kText = "text/plain;charset=utf-8";
inline constexpr std::string_view kHtml = "text/html";
inline constexpr std::string_view kRtf = "text/rtf";
inline constexpr std::string_view kPng = "image/png";
inline constexpr std::string_view kTiff = "image/tiff";
inline constexpr std::string_view kFileUrl = "text/uri-list";
// Marks a copy that clipboard histories should not keep.
inline constexpr std::string_view kConcealed = "org.nspasteboard.ConcealedType";
inline constexpr std::string_view kPasswordHint = "x-kde-passwordManagerHint";

struct Item {
  std::vector<std::pair<std::string, std::string>> forms;  // (type, bytes), in order
  const std::string* find(std::string_view type) const {
    for (const auto& [t, bytes] : forms)
      if (t == type) return &bytes;
    return nullptr;
  }
  friend bool operator==(const Item&, const Item&) = default;
};

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Moves whenever anyone writes or clears, this process included.
  virtual uint64_t change_count() = 0;
  // The types the board offers (of its first item).
  virtual std::vector<std::string> types() = 0;
  // The form's bytes; none when absent, refused by its owner, or longer than `max_bytes`.
  virtual std::optional<std::string> read(std::string_view type, size_t max_bytes) = 0;
  // Every item's file address, in item order.
  virtual std::vector<std::string> file_urls() = 0;
  // Replaces the board's content; an error text on refusal, the board then unchanged.
  virtual std::optional<std::string> write(std::vector<Item> items) = 0;
  // Gives the content up, only while it is still ours.
  virtual void clear() = 0;
  // Text requests other applications made of our content since our last write: tells a paste
  // that its target has fetched what we put there.
  virtual uint64_t text_served() { return 0; }
  // A descriptor to wait on beside the request channel, and the work to do when it is ready.
  virtual int wait_fd() { return -1; }
  virtual void pump() {}
  // At exit: hands a copy we still own to a running clipboard manager, within the deadline.
  virtual void hand_over(std::chrono::steady_clock::time_point) {}
};

}  // namespace sys::pasteboard
