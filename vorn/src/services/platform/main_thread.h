#pragma once
// Whether the caller runs on the program's main thread: the one that ran static initialisation,
// which is where the event loop runs.
namespace vorn::platform {
bool on_main_thread();
}  // namespace vorn::platform
