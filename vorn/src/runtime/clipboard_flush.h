#pragma once
// Carrying a runtime's clipboard requests out on its memory clipboard, at once: the latched
// clear and copy land on the board and the reads are answered into the action queue.
namespace vorn::runtime { class Runtime; }

namespace vorn::clipboard {

// Does nothing for a runtime without a memory clipboard.
void flush_memory(runtime::Runtime& rt);

}  // namespace vorn::clipboard
