/*
 * Builds clipboard values and narrows them. The methods marked && consume the value they are
 * called on and move it into their result, so calls chain without copying the text buffers.
 */
#include "vorn/src/text/clipboard/content.h"

#include <utility>

#include "vorn/src/text/clipboard/html.h"

namespace vorn::clipboard::content {

namespace {

// Each byte goes through uint8_t first, since a signed char of 0x80 or more would smear ones over
// the higher bytes. The caller ensures four bytes from `at`.
uint32_t be32(std::string_view bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

}  // namespace

std::optional<ClipboardImage> ClipboardImage::from_png(std::string_view bytes) {
  static constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  // The 24 bytes are the signature (8), the chunk's length and type (4 each), then width and
  // height (4 each), which keeps the reads below in bounds.
  if (bytes.size() < 24 || bytes.size() > MAX_IMAGE_BYTES) return std::nullopt;
  if (bytes.substr(0, 8) != kSignature || bytes.substr(12, 4) != "IHDR") return std::nullopt;
  const uint32_t width = be32(bytes, 16), height = be32(bytes, 20);
  // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 and pass.
  if (width == 0 || height == 0 || uint64_t(width) * height > MAX_IMAGE_PIXELS) return std::nullopt;
  return ClipboardImage{std::make_shared<const std::string>(bytes), width, height};
}

ClipboardContent ClipboardContent::of(std::string_view plain) {
  ClipboardContent content;
  content.text.assign(plain);
  return content;
}

ClipboardContent ClipboardContent::of(SecretBuffer plain) {
  ClipboardContent content;
  content.text = std::move(plain);
  return content;
}

ClipboardContent ClipboardContent::with_html(std::string_view form) && {
  html.reset();  // the buffer wipes itself on release
  html.emplace(form);
  return std::move(*this);
}

ClipboardContent ClipboardContent::with_rtf(std::string_view form) && {
  rtf.reset();
  rtf.emplace(form);
  return std::move(*this);
}

std::optional<ClipboardContent> ClipboardContent::text_forms() && {
  const bool had_other = image || !files.empty();
  // Content with nothing in it at all still passes through, as an empty value.
  if (!has_text_form() && had_other) return std::nullopt;
  image.reset();
  files.clear();
  return std::move(*this);
}

ClipboardContent ClipboardContent::untrusted() && {
  if (html) html = SecretBuffer(html::sanitize_html(html->view()));
  return std::move(*this);
}

}  // namespace vorn::clipboard::content
