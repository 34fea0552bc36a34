#pragma once
// SecretBuffer: bytes that may be secret (editor text, key text, concealed values). Every
// allocation it lets go of — on release, on growth, on shrink-to-fit — is overwritten with zeros
// first, so no copy of the text lingers in freed memory.
#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

class SecretBuffer {
 public:
  SecretBuffer() = default;
  explicit SecretBuffer(std::string_view text) { assign(text); }
  SecretBuffer(const SecretBuffer& other) { assign(other.view()); }
  SecretBuffer(SecretBuffer&& other) noexcept;
  SecretBuffer& operator=(const SecretBuffer& other);
  SecretBuffer& operator=(SecretBuffer&& other) noexcept;
  ~SecretBuffer() { release(); }

  std::string_view view() const { return {data_, size_}; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }

  void assign(std::string_view text);
  void append(std::string_view text);
  void insert(size_t at, std::string_view text);
  void erase(size_t at, size_t count);
  void replace(size_t at, size_t count, std::string_view text);
  // Empties the buffer, wiping the old contents; the allocation is kept for reuse.
  void clear();
  void reserve(size_t capacity);

  friend bool operator==(const SecretBuffer& a, const SecretBuffer& b) { return a.view() == b.view(); }
  friend bool operator==(const SecretBuffer& a, std::string_view b) { return a.view() == b; }

  // Tests observe every allocation the moment after it is wiped and before it is freed.
  using ReleaseObserver = void (*)(const char* data, size_t capacity);
  static void set_release_observer(ReleaseObserver observer);

 private:
  void release();
  void grow_to(size_t capacity);

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Wipes a byte range so the compiler cannot drop the stores.
void secure_zero(void* data, size_t size);

}  // namespace vorn
