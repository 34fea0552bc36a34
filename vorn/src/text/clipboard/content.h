#pragma once
// The value that travels through the clipboard in both directions: a plain-text form that is
// always present, optional HTML and RTF forms, an optional PNG image and a list of files. Every
// text form is wiped when released.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/secret_buffer.h"

namespace vorn::clipboard::content {

// The largest PNG file the clipboard takes anywhere.
inline constexpr size_t MAX_IMAGE_BYTES = 33554432;
// The most pixels an image may claim before anything decodes it.
inline constexpr uint64_t MAX_IMAGE_PIXELS = 67108864;

// A whole PNG file and the size its header names; copies share the bytes.
struct ClipboardImage {
  std::shared_ptr<const std::string> png;
  uint32_t width = 0, height = 0;

  // Checks only the length, the signature, that the first chunk is IHDR and the size it names;
  // nothing is decoded.
  static std::optional<ClipboardImage> from_png(std::string_view bytes);

  friend bool operator==(const ClipboardImage& a, const ClipboardImage& b) {
    return a.width == b.width && a.height == b.height && (a.png == b.png || (a.png && b.png && *a.png == *b.png));
  }
};

struct ClipboardContent {
  SecretBuffer text;
  std::optional<SecretBuffer> html;
  std::optional<SecretBuffer> rtf;
  std::optional<ClipboardImage> image;
  std::vector<std::string> files;
  // The HTML form is this application's own copy, still unchanged on the board, so its pill
  // spans may become pills again. Only a paste answer sets it.
  bool pills_trusted = false;

  static ClipboardContent of(std::string_view plain);
  static ClipboardContent of(SecretBuffer plain);
  ClipboardContent with_html(std::string_view form) &&;
  ClipboardContent with_rtf(std::string_view form) &&;
  // The text forms alone: none when the content had an image or files but no text form at all.
  std::optional<ClipboardContent> text_forms() &&;
  // What pasted content becomes before any editor sees it: the HTML form sanitised.
  ClipboardContent untrusted() &&;

  bool has_text_form() const { return !text.empty() || html || rtf; }
  bool empty() const { return !has_text_form() && !image && files.empty(); }

  friend bool operator==(const ClipboardContent&, const ClipboardContent&) = default;
};

}  // namespace vorn::clipboard::content
