#pragma once
// Work that must happen even when the process stops abruptly: a fatal stop or a usage error
// ends the process without unwinding, so files a run leaves for others to see (a ready marker,
// a child encoder) would outlive it. Each stop runs this list first.
namespace vorn {

// Adds `cleanup` to the list; the same function added twice runs once. Any thread.
void on_abrupt_exit(void (*cleanup)());

// Runs every registered function once, newest first, then forgets them. A function that stops
// the process again from inside does not run the list a second time.
void run_exit_cleanups();

}  // namespace vorn
