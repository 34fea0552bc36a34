#pragma once
// Apply's bookkeeping for virtual lists: rows that scrolled out of their window leave at once,
// and every list records which rows it now mounts (the rows it may lend to the next window).
namespace vorn::runtime { class Runtime; }

namespace vorn::runtime::applied_rows {

// Takes the rows named in `quiet_rows`, with everything below them, out of the scene without an
// exit, and drops their growth tracks. Reads the previous node list, so it runs before install.
void unmount_left_rows(Runtime& rt);
// Every list's `held_keys` becomes the keys of its window.
void refresh_held_keys(Runtime& rt);

}  // namespace vorn::runtime::applied_rows
