#pragma once
// Gathering a name from an element's content.
#include <string>
#include <string_view>

namespace vorn::runtime::a11y_node {

// Appends `text`, trimmed, to a name being gathered: a space between words, the whole kept within
// 400 bytes and cut back to a character boundary.
void push_words(std::string& buffer, std::string_view text);

}  // namespace vorn::runtime::a11y_node
