#include "sys/paragraph/mark_runs.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace sys::paragraph {
namespace {

// Non-starters at the start and at the end of a character's compatibility decomposition, and
// whether it decomposes into nothing but non-starters.
struct NonStarters {
  uint32_t leading = 0, trailing = 0;
  bool all = false;
};

NonStarters non_starters(const UNormalizer2* nfkd, UChar32 c) {
  UChar decomposition[32];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = nfkd ? unorm2_getDecomposition(nfkd, c, decomposition, 32, &status) : -1;
  if (n < 0 || U_FAILURE(status)) {
    bool mark = u_getCombiningClass(c) != 0;
    return {mark, mark, mark};
  }
  NonStarters out;
  bool seen_starter = false;
  for (int32_t i = 0; i < n;) {
    UChar32 d;
    U16_NEXT(decomposition, i, n, d);
    if (u_getCombiningClass(d) == 0) {
      seen_starter = true;
      out.trailing = 0;
    } else {
      if (!seen_starter) ++out.leading;
      ++out.trailing;
    }
  }
  out.all = !seen_starter;
  return out;
}

}  // namespace

std::vector<uint32_t> mark_run_cuts(std::string_view text) {
  std::vector<uint32_t> cuts;
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
  if (U_FAILURE(status)) nfkd = nullptr;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t len = int32_t(text.size());
  uint32_t run = 0;  // non-starters since the last starter or cut
  for (int32_t i = 0; i < len;) {
    if (bytes[i] < 0x80) {  // ASCII characters are starters that decompose to themselves
      run = 0;
      ++i;
      continue;
    }
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, len, c);
    if (c < 0) {
      run = 0;
      continue;
    }
    NonStarters n = non_starters(nfkd, c);
    if (run + n.leading > kMaxNonStarters) {
      cuts.push_back(uint32_t(start));
      run = 0;
    }
    run = n.all ? run + n.leading : n.trailing;
  }
  return cuts;
}

}  // namespace sys::paragraph
