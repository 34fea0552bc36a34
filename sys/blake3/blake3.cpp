/*
 * Computes BLAKE3 digests by hashing input in 1024-byte chunks and joining the results in a binary
 * tree. Hasher::update fills 64-byte blocks and compresses a block or chunk only once more input
 * is known to follow, since the last one needs other flags. Finished chunks go to push_chunk_cv,
 * which keeps the finished subtrees on a stack, and finalize folds the pending chunk with that
 * stack into the root. All of it rests on compress, whose flags tell chunk, parent and root calls
 * apart.
 */
#include "sys/blake3/blake3.h"

#include <cstring>

namespace blake3 {
namespace {

// Used three ways: as the starting value of each chunk, as the chaining value for parent nodes,
// and in part as four words of the compression state.
constexpr std::array<std::uint32_t, 8> IV = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                             0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
// Separate bits, so they can be joined: a message of at most 64 bytes is start, end and root at
// once, 1 | 2 | 8 = 11.
constexpr std::uint32_t CHUNK_START = 1, CHUNK_END = 2, PARENT = 4, ROOT = 8;
constexpr std::size_t CHUNK_LEN = 1024;
constexpr std::array<int, 16> PERMUTATION = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

// n must be 1 to 31; with 0 the left shift would be by 32, which is undefined for a 32-bit value.
std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Mixes two message words into four state words. Each step uses the result of the one before, so
// the order matters. The additions wrap modulo 2^32 by design.
void g(std::uint32_t* s, int a, int b, int c, int d, std::uint32_t mx, std::uint32_t my) {
  s[a] = s[a] + s[b] + mx;
  s[d] = rotr(s[d] ^ s[a], 16);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 12);
  s[a] = s[a] + s[b] + my;
  s[d] = rotr(s[d] ^ s[a], 8);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 7);
}

// The compression function; returns all 16 output words.
std::array<std::uint32_t, 16> compress(const std::array<std::uint32_t, 8>& cv,
                                       const std::array<std::uint8_t, 64>& block,
                                       std::uint64_t counter, std::uint32_t block_len,
                                       std::uint32_t flags) {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    // Words are little-endian whatever the machine: bytes 01 02 00 00 give 0x00000201.
    m[i] = std::uint32_t(block[4 * i]) | std::uint32_t(block[4 * i + 1]) << 8 |
           std::uint32_t(block[4 * i + 2]) << 16 | std::uint32_t(block[4 * i + 3]) << 24;
  }
  std::uint32_t s[16] = {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7],
                         IV[0], IV[1], IV[2], IV[3], std::uint32_t(counter),
                         std::uint32_t(counter >> 32), block_len, flags};
  for (int round = 0; round < 7; ++round) {
    // The first four calls mix the columns of the 4 by 4 state, the next four its diagonals, so
    // that a change spreads over all the words in the following rounds.
    g(s, 0, 4, 8, 12, m[0], m[1]);
    g(s, 1, 5, 9, 13, m[2], m[3]);
    g(s, 2, 6, 10, 14, m[4], m[5]);
    g(s, 3, 7, 11, 15, m[6], m[7]);
    g(s, 0, 5, 10, 15, m[8], m[9]);
    g(s, 1, 6, 11, 12, m[10], m[11]);
    g(s, 2, 7, 8, 13, m[12], m[13]);
    g(s, 3, 4, 9, 14, m[14], m[15]);
    if (round < 6) {
      // A copy is needed since words would be overwritten before they are read. New word 0 is old
      // word 2, new word 1 is old word 6.
      std::uint32_t permuted[16];
      for (int i = 0; i < 16; ++i) permuted[i] = m[PERMUTATION[i]];
      std::memcpy(m, permuted, sizeof m);
    }
  }
  std::array<std::uint32_t, 16> out;
  for (int i = 0; i < 8; ++i) {
    // The first eight words are the chaining value or the digest; the callers here use only those.
    out[i] = s[i] ^ s[i + 8];
    out[i + 8] = s[i + 8] ^ cv[i];
  }
  return out;
}

std::array<std::uint32_t, 8> first8(const std::array<std::uint32_t, 16>& w) {
  std::array<std::uint32_t, 8> cv;
  for (int i = 0; i < 8; ++i) cv[i] = w[i];
  return cv;
}

// Writes the words back in the byte order compress reads: the left child fills bytes 0 to 31 and
// the right one 32 to 63. Swapping them changes the digest.
std::array<std::uint8_t, 64> parent_block(const std::array<std::uint32_t, 8>& left,
                                          const std::array<std::uint32_t, 8>& right) {
  std::array<std::uint8_t, 64> block;
  for (int i = 0; i < 8; ++i) {
    for (int b = 0; b < 4; ++b) {
      block[4 * i + b] = std::uint8_t(left[i] >> (8 * b));
      block[32 + 4 * i + b] = std::uint8_t(right[i] >> (8 * b));
    }
  }
  return block;
}

}  // namespace

// Chunk gives cv no starting value, so it has to be set here, and again wherever update begins a
// new chunk.
Hasher::Hasher() { chunk_.cv = IV; }

// total_chunks counts the new chunk and must not be 0, or the loop wouldn't end. With 3 chunks
// done the stack holds the pair 0-1 and chunk 2. The fourth (binary 100) merges with chunk 2, then
// with the pair, leaving one entry. The stack has as many entries as the count has one bits, so 54
// are enough for 2^64 bytes.
void Hasher::push_chunk_cv(const std::array<std::uint32_t, 8>& cv, std::uint64_t total_chunks) {
  // Merge completed subtrees: one merge per trailing zero bit of the chunk count.
  auto merged = cv;
  while ((total_chunks & 1) == 0) {
    --stack_len_;
    merged = first8(compress(IV, parent_block(stack_[stack_len_], merged), 0, 64, PARENT));
    total_chunks >>= 1;
  }
  stack_[stack_len_++] = merged;
}

void Hasher::update(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // A full chunk is finished only when more input follows, so the last chunk can be the root.
    if (chunk_.length() == CHUNK_LEN) {
      std::uint32_t flags = (chunk_.blocks_done == 0 ? CHUNK_START : 0) | CHUNK_END;
      auto cv = first8(compress(chunk_.cv, chunk_.block, chunk_.counter, 64, flags));
      std::uint64_t total = chunk_.counter + 1;
      push_chunk_cv(cv, total);
      chunk_ = Chunk{};
      chunk_.cv = IV;
      chunk_.counter = total;
    }
    // A full block also waits for more input, because the last block of a chunk must carry
    // CHUNK_END. Right after a new chunk was begun the block is empty and this is skipped.
    if (chunk_.block_len == 64) {
      std::uint32_t flags = chunk_.blocks_done == 0 ? CHUNK_START : 0;
      chunk_.cv = first8(compress(chunk_.cv, chunk_.block, chunk_.counter, 64, flags));
      ++chunk_.blocks_done;
      // finalize compresses the whole 64 bytes even when fewer are filled, so the rest must be
      // zero and not left from the block before.
      chunk_.block.fill(0);
      chunk_.block_len = 0;
    }
    // Fills up the current block at most: with 10 bytes held and 100 left, 54 are taken.
    std::size_t take = std::min(64 - chunk_.block_len, bytes.size() - at);
    std::memcpy(chunk_.block.data() + chunk_.block_len, bytes.data() + at, take);
    chunk_.block_len += take;
    at += take;
  }
}

void Hasher::update(std::string_view text) {
  update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Works on copies, so the hasher can take more input afterwards and be finalized again. Empty
// input compresses one zero block with length 0.
Digest Hasher::finalize() const {
  // The pending output: the current chunk's last block, then parents up the stack.
  auto cv = chunk_.cv;
  auto block = chunk_.block;
  std::uint64_t counter = chunk_.counter;
  std::uint32_t block_len = std::uint32_t(chunk_.block_len);
  std::uint32_t flags = (chunk_.blocks_done == 0 ? CHUNK_START : 0) | CHUNK_END;
  // The top of the stack is the nearest left sibling, so the folding goes from the top down. For
  // 3072 bytes the stack holds one entry, the pair of chunks 0 and 1, and the pending third chunk
  // becomes its right sibling.
  for (std::size_t i = stack_len_; i > 0; --i) {
    auto child = first8(compress(cv, block, counter, block_len, flags));
    cv = IV;
    block = parent_block(stack_[i - 1], child);
    counter = 0;
    block_len = 64;
    flags = PARENT;
  }
  // ROOT goes only on this last compression. The loop leaves it one step behind for that reason:
  // each output is compressed once it is known to have a parent.
  auto words = compress(cv, block, counter, block_len, flags | ROOT);
  Digest out;
  for (int i = 0; i < 8; ++i) {
    for (int b = 0; b < 4; ++b) out[4 * i + b] = std::uint8_t(words[i] >> (8 * b));
  }
  return out;
}

Digest hash(std::span<const std::uint8_t> bytes) {
  Hasher h;
  h.update(bytes);
  return h.finalize();
}

Digest hash(std::string_view text) {
  Hasher h;
  h.update(text);
  return h.finalize();
}

// The high half of each byte comes first, so 0xAF gives "af".
std::string to_hex(const Digest& digest) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (auto b : digest) {
    out.push_back(HEX[b >> 4]);
    out.push_back(HEX[b & 15]);
  }
  return out;
}

}  // namespace blake3
