/*
 * Cleanups run before the message is written, since abort neither unwinds the stack nor runs
 * atexit handlers.
 */
#include "base/src/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "base/src/exit_cleanup.h"

namespace vorn {

void fatal(std::string_view message) {
  run_exit_cleanups();
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vorn
