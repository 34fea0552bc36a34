#pragma once
// Key paths: the "/"-joined segments that name a node from the root down. A segment is the
// element's key, or "#" and its index among its siblings when it has none, so a keyed node keeps
// its path when siblings move and an unkeyed one follows its position.
//
// A key is written into a path escaped only when it could be mistaken for path syntax: "/" (a
// segment break), "%" (the escape itself) and a leading "#" (an index segment) become %2F, %25
// and %23. Ordinary keys stay byte-identical; a key "#1" no longer shares the path of the
// unkeyed sibling at index 1, and a key "a/b" stays one segment. Selectors and scopes name keys
// in this escaped form.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::runtime::flatten {

// Whether `key` must be escaped to stand as one key segment.
bool key_needs_escape(std::string_view key);
// Appends `key` as one segment's text, escaped when needed.
void append_key_segment(std::string& out, std::string_view key);

// Appends one segment to the path in `buf` ("/" first unless the buffer is empty).
void push_segment(std::string& buf, std::optional<std::string_view> key, size_t index);
// The path of a child of `parent` (empty parent: a root segment).
std::string node_path(std::string_view parent, std::optional<std::string_view> key, size_t index);

// True without a scope, or when one of the path's segments equals the scope exactly.
bool in_scope(std::string_view path, std::optional<std::string_view> scope);

}  // namespace vorn::runtime::flatten
