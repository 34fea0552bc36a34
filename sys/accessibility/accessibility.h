#pragma once
// Whether this process may read other applications' selections. There is no accessibility
// service here: the answer is whatever was last set (false until then), and every question is
// counted so callers can be checked for asking.
#include <cstdint>

namespace sys::accessibility {

bool is_process_trusted();
void set_trusted(bool trusted);
uint64_t questions_asked();

}  // namespace sys::accessibility
