#pragma once
// Video playback in headless runs. A new runtime resets this thread's video state so that it
// never inherits players left by an earlier runtime on the same thread.
namespace vorn::video {

// Forgets this thread's headless video state (there is none to keep yet).
void headless_reset();

}  // namespace vorn::video
