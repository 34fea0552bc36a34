#pragma once
// Long runs of combining marks. Real text puts a handful of marks on a base character; a pasted
// or hostile text can put tens of thousands on one, which makes the shaper's work on that single
// cluster grow with the square of its length and can exceed the shaper's own limits. Such runs
// are cut the way the Unicode Stream-Safe Text Format bounds them: after at most
// `kMaxNonStarters` non-starters in a row. The text itself is never changed, so every byte
// offset (carets, selections, hit tests) still refers to the original text; the cut only starts
// a new shaping item there.
#include <cstdint>
#include <string_view>
#include <vector>

namespace sys::paragraph {

inline constexpr uint32_t kMaxNonStarters = 30;

// Byte offsets, ascending, of the characters before which a run of non-starters is cut. A
// non-starter is counted as in its compatibility decomposition (a character decomposing into two
// combining marks counts as two). Text with no over-long run gives no offsets.
std::vector<uint32_t> mark_run_cuts(std::string_view text);

}  // namespace sys::paragraph
