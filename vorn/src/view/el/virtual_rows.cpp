// Reading a row source in whichever form it was given.
#include "vorn/src/view/el/virtual_rows.h"

#include <fmt/format.h>

#include "base/src/fatal.h"
#include "vorn/src/view/el/el.h"

namespace vorn::el::virtual_rows {

size_t RowSource::count() const { return count_rows ? (*count_rows)() : keys.size(); }

std::string RowSource::key(size_t index) const {
  // Read once, since count_rows may run a callback, and checked for both forms before a key is
  // fetched.
  const size_t n = count();
  if (index >= n) vorn::fatal(fmt::format("row {} asked of a row source with {} rows", index, n));
  return key_of ? (*key_of)(index) : keys[index];
}

El RowSource::build_row(const states::States& states, size_t index) const {
  // Only this form receives the states; the plain build gets just the index, so it is the
  // fallback.
  if (build_with) return (*build_with)(states, index);
  if (build) return (*build)(index);
  vorn::fatal("a row source without a row builder");
}

}  // namespace vorn::el::virtual_rows
