/*
 * Holds one flag per thread, true at first; scope sets it and the guard's destructor restores it.
 */
#include "vorn/src/core/color/theme.h"

namespace vorn::theme {
namespace {
thread_local bool SRGB = true;
}

bool blends_srgb() { return SRGB; }

Scope scope(bool on) {
  const bool previous = SRGB;
  SRGB = on;
  return Scope(previous);
}

Scope::~Scope() { SRGB = previous_; }

}  // namespace vorn::theme
