#pragma once
// Application cursor images built into cursors once and kept in a small cache: at most 32 entries
// and 8 MiB of pixels, the newest always kept. A failed build is kept too, so it is reported once
// and never retried until evicted.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/src/services/cursor/cursor_image.h"

namespace vorn::cursor {

// A cursor ready for the window system: premultiplied RGBA rows of w × h pixels and the hot spot
// in pixels.
struct BuiltCursor {
  uint32_t width = 0, height = 0;
  std::array<uint32_t, 2> hot{};
  std::vector<uint8_t> rgba;
  float scale = 2;
};

inline constexpr uint32_t kMaxCursorSide = 256;
inline constexpr size_t kMaxCursorEntries = 32;
inline constexpr uint64_t kMaxCursorBytes = 8u << 20;

// Decodes and scales `image` for a display of `scale` (not finite or not above zero: 2). The PNG
// header is read first, so an image over 256 pixels a side, or one that would be drawn over 256
// pixels a side at `scale`, is refused before its pixels are.
std::expected<BuiltCursor, std::string> build_cursor(const CursorImage& image, float scale);

class ImageCursors {
 public:
  // What a lookup gives: the cursor, or the reason its build failed (the arrow shows then).
  using Built = std::shared_ptr<const BuiltCursor>;
  struct Lookup {
    Built cursor;
    std::string error;  // set when `cursor` is null
  };
  // A builder other than build_cursor, for tests of the cache's bookkeeping.
  using Builder = std::function<std::expected<BuiltCursor, std::string>(const CursorImage&, float)>;

  explicit ImageCursors(Builder builder = build_cursor) : builder_(std::move(builder)) {}

  // The cached cursor for the image at this scale, made the most recent; none when not cached.
  std::optional<Lookup> cached(const CursorImage& image, float scale);
  // Cached, else built, recorded and the cache trimmed. A failure prints one line.
  Lookup get(const CursorImage& image, float scale);

  size_t size() const { return entries_.size(); }
  uint64_t total_bytes() const { return total_bytes_; }
  uint64_t misses() const { return misses_; }

 private:
  struct Entry {
    CursorImage image;
    float scale = 0;
    Built cursor;
    std::string error;
    uint64_t cost = 0;
  };
  Builder builder_;
  std::vector<Entry> entries_;  // least recently used first
  uint64_t total_bytes_ = 0;
  uint64_t misses_ = 0;
};

// This thread's cache; only the main thread uses it.
ImageCursors& thread_cursors();

}  // namespace vorn::cursor
