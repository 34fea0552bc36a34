#pragma once
// The value that travels through the clipboard in both directions: a plain-text form that is
// always present, optional HTML and RTF forms, an optional PNG image and a list of files. Every
// text form is wiped when released.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/secret_buffer.h"

namespace vorn::clipboard::content {

// A whole PNG file and the size its header names; copies share the bytes.
struct ClipboardImage {
  std::shared_ptr<const std::string> png;
  uint32_t width = 0, height = 0;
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
  // The HTML form is this application's own copy, so its pill spans may become pills again.
  bool pills_trusted = false;

  static ClipboardContent of(std::string_view plain);
  ClipboardContent with_html(std::string_view form) &&;
  ClipboardContent with_rtf(std::string_view form) &&;
  // What pasted content becomes before any editor sees it. Until HTML can be sanitised, the HTML
  // form is dropped: unchecked markup never reaches an editor.
  ClipboardContent untrusted() &&;

  friend bool operator==(const ClipboardContent&, const ClipboardContent&) = default;
};

}  // namespace vorn::clipboard::content
