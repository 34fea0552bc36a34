#pragma once
// The rows of a virtual list element: the row keys in display order and how to build the row at
// an index. Only the rows near the viewport are ever built.
#include <cstddef>
#include <string>
#include <vector>

#include "vorn/src/el/callback.h"

namespace vorn::el {
class El;
}

namespace vorn::el::virtual_rows {

struct RowSource {
  std::vector<std::string> keys;  // unique; see virtual_list::unique_row_keys for stored ids
  float estimate = 0;             // height assumed for rows not yet measured
  Callback<El(size_t index)> build;
};

}  // namespace vorn::el::virtual_rows
