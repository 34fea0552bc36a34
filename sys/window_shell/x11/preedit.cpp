/*
 * Holds the composition as decoded code points, so character offsets index it directly, and
 * answers each change with one Ime event for the caller to deliver. Both clear and commit empty
 * the buffer, so the next draw starts from nothing.
 */
#include "sys/window_shell/x11/preedit.h"

#include <algorithm>

#include "base/src/utf8.h"

namespace sys::window_shell::x11 {
namespace {

std::u32string decoded(std::string_view text) {
  std::u32string out;
  for (size_t at = 0; at < text.size();) {
    const vorn::utf8::Char c = vorn::utf8::decode(text, at);
    out.push_back(c.code);
    at += c.length;
  }
  return out;
}

WindowEvent ime_event(WindowEvent::ImeStep step, std::string text, std::optional<uint64_t> cursor) {
  WindowEvent e{.kind = WindowEvent::Kind::Ime};
  e.ime = step;
  e.text = std::move(text);
  e.ime_cursor = cursor;
  return e;
}

}  // namespace

WindowEvent Preedit::draw(uint32_t first, uint32_t length, std::string_view text, uint32_t caret) {
  // The start is cut first, so the subtraction on the next line cannot wrap below zero.
  const size_t from = std::min<size_t>(first, chars_.size());
  const size_t count = std::min<size_t>(length, chars_.size() - from);
  chars_.replace(from, count, decoded(text));
  std::string utf8;
  uint64_t caret_bytes = 0;
  for (size_t i = 0; i < chars_.size(); ++i) {
    // The caret comes in characters but leaves in UTF-8 bytes: in "éa", caret 1 becomes 2.
    if (i == caret) caret_bytes = utf8.size();
    vorn::utf8::append(utf8, chars_[i]);
  }
  if (caret >= chars_.size()) caret_bytes = utf8.size();
  return ime_event(WindowEvent::ImeStep::Preedit, std::move(utf8), caret_bytes);
}

WindowEvent Preedit::clear() {
  chars_.clear();
  return ime_event(WindowEvent::ImeStep::Preedit, {}, std::nullopt);
}

WindowEvent Preedit::commit(std::string_view text) {
  chars_.clear();
  return ime_event(WindowEvent::ImeStep::Commit, vorn::utf8::repair(text), std::nullopt);
}

}  // namespace sys::window_shell::x11
