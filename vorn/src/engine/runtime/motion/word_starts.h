#pragma once
// Where words begin in a text, for the word-by-word reveal of text that grows between commits.
#include <cstdint>
#include <string_view>
#include <vector>

namespace vorn::runtime::tracks {

// Appends to `starts` the byte offset of every word start in `text` at or after byte `from`: a
// character that is not white space (the Unicode White_Space property) and is the first one
// examined or follows white space. `from` must lie on a character boundary (and at most at the
// end); anything else stops the program, as a caller's broken invariant.
void word_starts(std::string_view text, uint32_t from, std::vector<uint32_t>& starts);

}  // namespace vorn::runtime::tracks
