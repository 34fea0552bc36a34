#pragma once
// The rows of a virtual list element: the row keys in display order and how to build the row at
// an index. Only the rows near the viewport are ever built.
//
// A source either holds its keys (`keys`, `build`) or answers for them on demand (`count_rows`,
// `key_of`, `build_with`), which suits large stored data whose rows are never all listed. The
// operations `count`, `key` and `build_row` read whichever form the source was given.
#include <cstddef>
#include <string>
#include <vector>

#include "vorn/src/core/callback/callback.h"

namespace vorn::el {
class El;
}
namespace vorn::states {
class States;
}

namespace vorn::el::virtual_rows {

struct RowSource {
  std::vector<std::string> keys;  // unique; see virtual_list::unique_row_keys for stored ids
  float estimate = 0;             // height assumed for rows not yet measured
  Callback<El(size_t index)> build;

  // The on-demand form: each, when set, is used instead of the held keys or `build`.
  Callback<size_t()> count_rows;
  Callback<std::string(size_t index)> key_of;
  Callback<El(const states::States& states, size_t index)> build_with;

  size_t count() const;
  // The key of row `index`; an index past the last row stops the program.
  std::string key(size_t index) const;
  // Builds row `index`, giving the handler states to a builder that reads them.
  El build_row(const states::States& states, size_t index) const;
};

}  // namespace vorn::el::virtual_rows
