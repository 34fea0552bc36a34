/*
 * Compares one environment variable, checking for null first because strcmp must not receive it.
 */
#include "vorn/src/view/playground/attach.h"

#include <cstdlib>
#include <cstring>

namespace vorn::playground {

bool hidden_by_env() {
  const char* value = std::getenv("VORN_PLAYGROUND");
  return value != nullptr && std::strcmp(value, "0") == 0;
}

}  // namespace vorn::playground
