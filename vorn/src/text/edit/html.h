#pragma once
// The rich-text HTML fragment used for copy and paste: a forgiving importer, a minimal exporter,
// and the entity decoder, attribute reader and link test they share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/utf8.h"
#include "vorn/src/text/edit/model.h"

namespace vorn::edit {
class TextEdit;
}

namespace vorn::edit::html {

enum class ListKind : uint8_t { Unordered, Ordered };

// A mark in force while importing, with the byte offset where its current run started.
struct ActiveMark {
  model::Mark mark;
  uint64_t start = 0;
};

// One open element while importing: the marks it added and the marks it suspended.
struct TagFrame {
  std::string name;
  std::vector<model::Mark> added;
  std::vector<model::Mark> suspended;
};

// Character references: decimal, hexadecimal and a small fixed table of names. One level deep.
std::string decode_entities(std::string_view text);
// The decoded value of the first attribute called `name` in a tag's attribute text.
std::optional<std::string> extract_attr(std::string_view attributes, std::string_view name);
// Whether an address may become a link: relative addresses and the http, https and mailto schemes.
bool is_safe_href(std::string_view address);

// Any input is accepted: unknown markup is skipped, text is always kept.
TextEdit parse_html(std::string_view html);

std::string serialize_html(const TextEdit& doc, uint64_t start, uint64_t end);
void serialize_inline(const TextEdit& doc, uint64_t start, uint64_t end, std::string& out);
void serialize_marks(const TextEdit& doc, uint64_t start, uint64_t end, std::string& out);
void escape_html(std::string_view text, std::string& out);

// Character classes shared by the importer and paste.
bool is_control(char32_t c);  // U+0000–U+001F, U+007F–U+009F
// Drops control characters, so none reach the document through a link or label.
std::string strip_controls(std::string_view text);

}  // namespace vorn::edit::html
