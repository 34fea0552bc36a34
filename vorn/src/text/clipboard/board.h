#pragma once
// What the clipboard core needs of a board, the system's or a memory one: a change count that
// moves whenever anyone writes or clears, its plain text, clear, write, and a read of the forms
// a paste takes.
#include <cstdint>
#include <optional>
#include <string>

#include "base/src/secret_buffer.h"
#include "vorn/src/text/clipboard/content.h"
#include "vorn/src/text/clipboard/purpose.h"

namespace vorn::clipboard {

class Board {
 public:
  virtual ~Board() = default;
  virtual uint64_t change_count() = 0;
  // None when the board holds no text form.
  virtual std::optional<SecretBuffer> plain_text() = 0;
  virtual void clear() = 0;
  // Concealed: the text alone, marked for clipboard histories to skip. An error text on refusal.
  virtual std::optional<std::string> write(const content::ClipboardContent& content, bool concealed) = 0;
  // Text or All; none when the board holds nothing of those forms.
  virtual std::optional<content::ClipboardContent> read(PasteForms forms) = 0;
};

}  // namespace vorn::clipboard
