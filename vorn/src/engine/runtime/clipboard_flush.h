#pragma once
// Carrying a runtime's clipboard requests out on its memory clipboard, at once: the latched
// clear and copy land on the board and the reads are answered into the action queue.
#include "vorn/src/text/clipboard/request.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::clipboard {

// A paste's read: where it goes and the forms its target takes now.
PasteRead paste_read(runtime::Runtime& rt, Purpose purpose);
// A reply as the runtime's action: the paste, or the answer to a numbered read.
void push_reply(runtime::Runtime& rt, Reply reply);

// Does nothing for a runtime without a memory clipboard.
void flush_memory(runtime::Runtime& rt);

}  // namespace vorn::clipboard
