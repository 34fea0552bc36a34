#pragma once
// Ending the process's clipboard worker as the event loop ends (a small header, for the
// application builder that installs it).
namespace vorn::clipboard::native {

// Shuts the process's worker down, if it was ever started: an expiring copy still unchanged is
// cleared and a copy we own goes to a running clipboard manager, within 250 ms.
void shutdown();

}  // namespace vorn::clipboard::native
