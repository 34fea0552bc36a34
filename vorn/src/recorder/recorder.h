#pragma once
// The recorder of headless runs. A new runtime resets this thread's recorder state so that it
// never inherits a recording left by an earlier runtime on the same thread.
namespace vorn::recorder {

// Forgets this thread's headless recording state (there is none to keep yet).
void headless_reset();

}  // namespace vorn::recorder
