#pragma once
// One ICU break iterator pointed at each text in turn through a UText that reads the UTF-8 bytes
// in place (no copy of possibly secret text). Each user keeps one per thread.
#include <memory>
#include <string_view>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace vorn::edit {

class BreakCursor {
 public:
  enum class Kind { Character, Word };

  explicit BreakCursor(Kind kind) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale& root = icu::Locale::getRoot();
    iterator_.reset(kind == Kind::Word ? icu::BreakIterator::createWordInstance(root, status)
                                       : icu::BreakIterator::createCharacterInstance(root, status));
    if (U_FAILURE(status)) iterator_.reset();
  }
  ~BreakCursor() { utext_close(&text_); }
  BreakCursor(const BreakCursor&) = delete;
  BreakCursor& operator=(const BreakCursor&) = delete;

  // The iterator set to `text`; none when ICU could not give one.
  icu::BreakIterator* attach(std::string_view text) {
    if (!iterator_) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&text_, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return nullptr;
    iterator_->setText(&text_, status);
    return U_SUCCESS(status) ? iterator_.get() : nullptr;
  }

 private:
  std::unique_ptr<icu::BreakIterator> iterator_;
  UText text_ = UTEXT_INITIALIZER;
};

}  // namespace vorn::edit
