/*
 * Stores the thread id during static initialisation and compares the caller's id with it.
 */
#include "vorn/src/services/platform/main_thread.h"

#include <thread>

namespace vorn::platform {

namespace {
const std::thread::id kMainThread = std::this_thread::get_id();
}  // namespace

bool on_main_thread() { return std::this_thread::get_id() == kMainThread; }

}  // namespace vorn::platform
