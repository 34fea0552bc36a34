#pragma once
// Text that reaches a terminal message. Names and values a message quotes may come from files,
// the service or the command line; a terminal would obey the control characters among them
// (escape sequences move the cursor, recolour, retitle the window), so they are escaped.
#include <string>
#include <string_view>

namespace vorn {

// A text as a quoted string literal, for messages that name what the user typed: double quotes,
// with quotes, backslashes and control characters escaped. Bytes that are not UTF-8 (a file name
// can hold any) show as U+FFFD rather than stopping the program with an exception.
std::string quoted(std::string_view text);

// The text as it is, but with every control character (C0, DEL and the C1 range U+0080 to
// U+009F) written as "\u001b"; bytes that are not UTF-8 pass through unchanged.
std::string terminal_safe(std::string_view text);

}  // namespace vorn
