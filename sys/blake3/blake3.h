#pragma once
// BLAKE3 in its plain hash mode: a 32-byte digest of any byte string.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace blake3 {

using Digest = std::array<std::uint8_t, 32>;

// Incremental hasher: update with any split of the input, then finalize.
class Hasher {
 public:
  Hasher();
  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view text);
  Digest finalize() const;

 private:
  struct Chunk {
    std::array<std::uint32_t, 8> cv;
    std::uint64_t counter = 0;
    std::array<std::uint8_t, 64> block{};
    std::size_t block_len = 0;
    std::size_t blocks_done = 0;
    std::size_t length() const { return blocks_done * 64 + block_len; }
  };
  void push_chunk_cv(const std::array<std::uint32_t, 8>& cv, std::uint64_t total_chunks);

  Chunk chunk_;
  std::array<std::array<std::uint32_t, 8>, 54> stack_{};
  std::size_t stack_len_ = 0;
};

Digest hash(std::span<const std::uint8_t> bytes);
Digest hash(std::string_view text);

// 64 lowercase hexadecimal characters.
std::string to_hex(const Digest& digest);

}  // namespace blake3
