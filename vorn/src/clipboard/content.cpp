/*
 * Builds a clipboard value in steps: it starts from plain text, and each further step changes one
 * form and moves the whole value on, so calls chain on a temporary.
 */
#include "vorn/src/clipboard/content.h"

#include <utility>

namespace vorn::clipboard::content {

ClipboardContent ClipboardContent::of(std::string_view plain) {
  ClipboardContent content;
  content.text.assign(plain);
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

// Text, RTF, image and files pass through as they are.
ClipboardContent ClipboardContent::untrusted() && {
  html.reset();
  return std::move(*this);
}

}  // namespace vorn::clipboard::content
