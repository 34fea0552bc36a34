/*
 * Tells whether two cursor images are equal, trying the cheap tests before comparing bytes.
 */
#include "vorn/src/services/cursor/cursor_image.h"

#include <bit>
#include <cstring>

namespace vorn::cursor {

bool CursorImage::same_hot_spot(const CursorImage& other) const {
  return std::bit_cast<uint64_t>(hot_spot) == std::bit_cast<uint64_t>(other.hot_spot);
}

bool operator==(const CursorImage& a, const CursorImage& b) {
  if (!a.same_hot_spot(b)) return false;
  if (a.png.data() == b.png.data() && a.png.size() == b.png.size()) return true;
  // The empty check comes before memcmp, which needs valid pointers even for a length of zero.
  return a.png.size() == b.png.size() && (a.png.empty() || std::memcmp(a.png.data(), b.png.data(), a.png.size()) == 0);
}

}  // namespace vorn::cursor
