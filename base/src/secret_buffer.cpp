/*
 * Owns one heap block and edits it in place, wiping bytes as they stop being part of the text.
 * Append, insert and erase all go through replace. Blocks are freed only in release, which zeroes
 * them, shows them to the process-wide observer and then frees them. Growth copies into a new
 * block instead of calling realloc, which could free the old one unwiped.
 */
#include "base/src/secret_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string.h>

#include "base/src/fatal.h"

namespace vorn {
namespace {
SecretBuffer::ReleaseObserver g_release_observer = nullptr;
}

void secure_zero(void* data, size_t size) {
  if (data != nullptr && size != 0) explicit_bzero(data, size);
}

void SecretBuffer::set_release_observer(ReleaseObserver observer) { g_release_observer = observer; }

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

SecretBuffer& SecretBuffer::operator=(const SecretBuffer& other) {
  if (this != &other) assign(other.view());
  return *this;
}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  return *this;
}

void SecretBuffer::release() {
  if (data_ == nullptr) return;
  // Wipes the whole capacity, not just size_ bytes, and does so before the observer looks.
  secure_zero(data_, capacity_);
  if (g_release_observer) g_release_observer(data_, capacity_);
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

void SecretBuffer::grow_to(size_t capacity) {
  if (capacity <= capacity_) return;
  // Grows by at least half: a full block of 16 asked for 17 becomes 24.
  size_t next = std::max(capacity, capacity_ + capacity_ / 2);
  next = std::max<size_t>(next, 16);
  char* fresh = static_cast<char*>(std::malloc(next));
  if (fresh == nullptr) throw std::bad_alloc();
  if (size_ != 0) std::memcpy(fresh, data_, size_);
  // release() resets size_ to zero, so the length is saved across it.
  size_t keep = size_;
  release();
  data_ = fresh;
  size_ = keep;
  capacity_ = next;
}

void SecretBuffer::reserve(size_t capacity) { grow_to(capacity); }

void SecretBuffer::assign(std::string_view text) {
  // `text` may point into this buffer; copy through a fresh allocation in that case.
  if (!text.empty() && text.data() >= data_ && text.data() < data_ + capacity_) {
    SecretBuffer copy(text);
    *this = std::move(copy);
    return;
  }
  secure_zero(data_, size_);
  // With the size at zero, grow_to has no old text to carry into a new block.
  size_ = 0;
  grow_to(text.size());
  if (!text.empty()) std::memcpy(data_, text.data(), text.size());
  size_ = text.size();
}

void SecretBuffer::append(std::string_view text) { insert(size_, text); }

void SecretBuffer::insert(size_t at, std::string_view text) { replace(at, 0, text); }

void SecretBuffer::erase(size_t at, size_t count) { replace(at, count, {}); }

void SecretBuffer::replace(size_t at, size_t count, std::string_view text) {
  // Checking `at` first keeps size_ - at from wrapping, and subtracting avoids the overflow that
  // at + count could have.
  if (at > size_ || count > size_ - at) fatal("SecretBuffer: range out of bounds");
  if (count == 0 && text.empty()) return;  // nothing to do; also keeps a null buffer untouched
  if (!text.empty() && text.data() >= data_ && text.data() < data_ + capacity_) {
    SecretBuffer copy(text);
    replace(at, count, copy.view());
    return;
  }
  size_t new_size = size_ - count + text.size();
  grow_to(new_size);
  // The tail moves before the new text lands on it: replacing 2 bytes at 1 of "abcde" with "XYZ"
  // shifts "de" from 3 to 4.
  std::memmove(data_ + at + text.size(), data_ + at + count, size_ - at - count);
  if (!text.empty()) std::memcpy(data_ + at, text.data(), text.size());
  if (new_size < size_) secure_zero(data_ + new_size, size_ - new_size);
  size_ = new_size;
}

void SecretBuffer::clear() {
  secure_zero(data_, size_);
  size_ = 0;
}

}  // namespace vorn
