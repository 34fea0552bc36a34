#pragma once
// An element's key: an optional string held in 16 bytes. Keys are short names ("row12", "save",
// "c4"), and every element of every frame carries the field, so a key of up to 15 bytes lives in
// the record itself and only a longer one takes an allocation. It reads like an optional string
// whose value is a `std::string_view`: `if (key)`, `*key`, `key->starts_with(...)`, and it
// compares with texts, with other keys and with optional strings, absent equal only to absent.
//
// The 16 bytes are two words, written and moved whole: an element is moved right after it is
// built, and a move that read back a key written byte by byte would wait for those stores.
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::el {

static_assert(std::endian::native == std::endian::little, "the key's tag is the last byte of its second word");

class ElementKey {
 public:
  ElementKey() = default;
  explicit ElementKey(std::string_view text) { assign(text); }
  ElementKey(const ElementKey& other) {
    if (other) assign(other.view());
  }
  // A moved key leaves its source absent: the words move, an allocation with them.
  ElementKey(ElementKey&& other) noexcept { take_words(other); }
  ElementKey& operator=(const ElementKey& other) {
    if (this == &other) return *this;
    if (other) assign(other.view());
    else reset();
    return *this;
  }
  ElementKey& operator=(ElementKey&& other) noexcept {
    if (this != &other) {
      release();
      take_words(other);
    }
    return *this;
  }
  ElementKey& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  // A template, as the comparison below is.
  template <class S>
    requires std::same_as<S, std::string>
  ElementKey& operator=(const std::optional<S>& text) {
    if (text) assign(*text);
    else reset();
    return *this;
  }
  ElementKey& operator=(std::nullopt_t) {
    reset();
    return *this;
  }
  ~ElementKey() { release(); }

  // Copies `text` in; `text` may view this key's own characters.
  void assign(std::string_view text) {
    char* old = heap_block();
    if (text.size() <= kInline) {
      pack_short(text.data(), text.size());
    } else {
      // The length leads the block, so the words need hold only its address.
      char* block = new char[sizeof(size_t) + text.size()];
      const size_t size = text.size();
      std::memcpy(block, &size, sizeof size);
      std::memcpy(block + sizeof size, text.data(), size);
      words_[0] = reinterpret_cast<uintptr_t>(block);
      words_[1] = tagged(kHeap);
    }
    delete[] old;
  }
  void emplace(std::string_view text) { assign(text); }
  void reset() {
    release();
    words_[0] = 0;
    words_[1] = tagged(kAbsent);
  }

  bool has_value() const { return tag() != kAbsent; }
  explicit operator bool() const { return has_value(); }
  // The characters; empty when absent.
  std::string_view view() const {
    const uint8_t t = tag();
    if (t <= kInline) return {reinterpret_cast<const char*>(words_), t};
    if (t == kAbsent) return {};
    const char* block = heap_block();
    size_t size;
    std::memcpy(&size, block, sizeof size);
    return {block + sizeof size, size};
  }
  std::string_view operator*() const { return view(); }
  std::string_view value_or(std::string_view fallback) const { return has_value() ? view() : fallback; }
  // `key->size()` and the like, read through a view of the characters.
  struct Arrow {
    std::string_view text;
    const std::string_view* operator->() const { return &text; }
  };
  Arrow operator->() const { return {view()}; }

  // Wherever an optional text is asked for (key paths), a key stands in for one.
  operator std::optional<std::string_view>() const {
    if (!has_value()) return std::nullopt;
    return view();
  }
  // The retained node keeps its key as an optional string.
  std::optional<std::string> to_optional_string() const {
    if (!has_value()) return std::nullopt;
    return std::string(view());
  }

  friend bool operator==(const ElementKey& a, const ElementKey& b) {
    return a.has_value() == b.has_value() && a.view() == b.view();
  }
  friend bool operator==(const ElementKey& a, std::string_view b) { return a.has_value() && a.view() == b; }
  friend bool operator==(const ElementKey& a, std::nullopt_t) { return !a.has_value(); }
  // A template, so that a text literal picks the `string_view` overload above unambiguously.
  template <class S>
    requires std::same_as<S, std::string>
  friend bool operator==(const ElementKey& a, const std::optional<S>& b) {
    return b ? a == std::string_view(*b) : !a.has_value();
  }

 private:
  static constexpr uint8_t kInline = 15, kHeap = 0xFE, kAbsent = 0xFF;

  static constexpr uint64_t tagged(uint8_t tag) { return uint64_t(tag) << 56; }
  uint8_t tag() const { return static_cast<uint8_t>(words_[1] >> 56); }

  // Reads `n` (at most 15) bytes in a few loads that stay inside them (overlapping where the
  // count is not a power of two) and writes both words whole, the count in the tag byte. Every
  // byte is read before a word is written, so `from` may be this key's own characters.
  void pack_short(const char* from, size_t n) {
    uint64_t low = 0, high = 0;
    if (n >= 8) {
      uint64_t tail;
      std::memcpy(&low, from, 8);
      std::memcpy(&tail, from + n - 8, 8);
      high = n == 8 ? 0 : tail >> (8 * (16 - n));
    } else if (n >= 4) {
      uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + n - 4, 4);
      low = head | uint64_t(tail) << (8 * (n - 4));
    } else if (n > 0) {
      const auto byte = [&](size_t i) { return uint64_t(static_cast<unsigned char>(from[i])) << (8 * i); };
      low = byte(0) | byte(n / 2) | byte(n - 1);
    }
    words_[0] = low;
    words_[1] = high | tagged(static_cast<uint8_t>(n));
  }

  char* heap_block() const { return tag() == kHeap ? reinterpret_cast<char*>(words_[0]) : nullptr; }
  void release() { delete[] heap_block(); }
  void take_words(ElementKey& other) {
    words_[0] = other.words_[0];
    words_[1] = other.words_[1];
    other.words_[1] = tagged(kAbsent);
  }

  // Inline: the characters from the first byte on, their count in the last byte (the tag). On
  // the heap: the block's address in the first word. Absent: the tag alone says so.
  uint64_t words_[2] = {0, tagged(kAbsent)};
};

}  // namespace vorn::el
