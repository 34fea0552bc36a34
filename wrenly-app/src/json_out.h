#pragma once
// The exact JSON writer for the formats this application defines (store files, command-line
// output, request bodies): UTF-8 written as it is, with only the quotation mark, the backslash
// and control characters escaped.
#include <cstdint>
#include <string>
#include <string_view>

namespace wrenly_app::json_out {

void string(std::string& out, std::string_view value);
void boolean(std::string& out, bool value);
void number(std::string& out, uint64_t value);
void number(std::string& out, int64_t value);

// `"key":` in compact form.
void key(std::string& out, std::string_view name);

}  // namespace wrenly_app::json_out
