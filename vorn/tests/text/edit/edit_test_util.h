/*
 * Turns short strings into key events, and a document's state back into short strings, so that a
 * test can state input and expectation on one line. run_keys splits a script on whitespace, puts
 * each token through parse_key and hands the events to the document in order. kinds and marks_text
 * then read the resulting blocks and marks.
 */
#pragma once
// Small helpers for edit tests: documents from a compact notation and key scripts.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/src/text/edit/text_edit.h"

namespace edit_test {

using vorn::edit::TextEdit;
using vorn::edit::keys::KeyEvent;
namespace key = vorn::edit::keys::key;

inline std::pair<uint64_t, uint64_t> pos(uint64_t a, uint64_t b) { return {a, b}; }

// "shift+Left", "cmd+z", "ctrl+k", "alt+Backspace", "Enter", "'text'" (typed text, spaces as _).
inline KeyEvent parse_key(std::string token) {
  KeyEvent e{key::Enter{}};
  while (true) {
    size_t plus = token.find('+');
    // A quote or a leading plus ends the modifiers, so '+' alone stays a key and quoted text may
    // contain one.
    if (plus == std::string::npos || plus == 0 || token[0] == '\'') break;
    std::string mod = token.substr(0, plus);
    if (mod == "shift") e.shift = true;
    else if (mod == "cmd") e.cmd = e.logo = true;
    else if (mod == "alt") e.alt = true;
    else if (mod == "ctrl") e.ctrl = true;
    else break;
    token = token.substr(plus + 1);
  }
  if (token.size() >= 2 && token.front() == '\'' && token.back() == '\'') {
    std::string text = token.substr(1, token.size() - 2);
    for (char& c : text) if (c == '_') c = ' ';
    // Each pass replaces a written backslash and n with one newline, so the text shrinks and the
    // search ends.
    for (size_t at; (at = text.find("\\n")) != std::string::npos;) text.replace(at, 2, "\n");
    e.key = key::Text{vorn::SecretBuffer(text)};
    return e;
  }
  // Names are tried first. A single character becomes a command just with cmd, so ctrl+k arrives
  // as the text k with ctrl set.
  if (token == "Enter") e.key = key::Enter{};
  else if (token == "Backspace") e.key = key::Backspace{};
  else if (token == "Delete") e.key = key::Delete{};
  else if (token == "Left") e.key = key::Left{};
  else if (token == "Right") e.key = key::Right{};
  else if (token == "Up") e.key = key::Up{};
  else if (token == "Down") e.key = key::Down{};
  else if (token == "Home") e.key = key::Home{};
  else if (token == "End") e.key = key::End{};
  else if (token == "Escape") e.key = key::Escape{};
  else if (token == "Tab") e.key = key::Tab{};
  else if (e.cmd && token.size() == 1) e.key = key::Command{static_cast<char32_t>(token[0])};
  else e.key = key::Text{vorn::SecretBuffer(token)};
  return e;
}

// Runs space-separated keys; returns the last outcome.
inline vorn::edit::KeyOutcome run_keys(TextEdit& doc, std::string_view script) {
  // The braces matter: with parentheses this line would declare a function.
  std::istringstream in{std::string(script)};
  std::string token;
  vorn::edit::KeyOutcome last;
  while (in >> token) last = doc.key(parse_key(token));
  return last;
}

inline std::vector<uint8_t> kinds(const TextEdit& doc) {
  std::vector<uint8_t> out;
  for (const auto& b : doc.blocks) out.push_back(b.kind);
  return out;
}

inline std::string marks_text(const TextEdit& doc) {
  std::string out;
  // Stored order is kept, so comparing the result also pins the order of the marks. A payload
  // follows the range, as in Pill[0,3)=al.
  for (const auto& r : doc.marks) {
    if (!out.empty()) out += ' ';
    out += std::string(vorn::edit::model::mark_kind_name(r.mark.kind)) + "[" + std::to_string(r.start) + "," +
           std::to_string(r.end) + ")";
    if (r.mark.has_payload()) out += "=" + r.mark.payload;
  }
  return out;
}

}  // namespace edit_test
