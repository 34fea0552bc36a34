/*
 * Computes SipHash-1-3 over a byte string: the two keys seed four state words, each 8-byte block
 * is mixed in with one round, and three rounds finish. Results from two default-made objects
 * cannot be compared, since each draws its own keys.
 */
#include "vorn/src/text/clipboard/keyed_hash.h"

#include <bit>
#include <cstring>

#include <sys/random.h>

#include "base/src/fatal.h"

namespace vorn::clipboard {

namespace {

struct Sip {
  uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
    v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
  }
  void absorb(uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

KeyedHash::KeyedHash() {
  uint64_t keys[2];
  size_t got = 0;
  // getrandom may return fewer bytes than asked, so the loop goes on until both keys are full.
  while (got < sizeof keys) {
    const ssize_t n = ::getrandom(reinterpret_cast<char*>(keys) + got, sizeof keys - got, 0);
    if (n < 0) fatal("getrandom failed for the clipboard's hash keys");
    got += size_t(n);
  }
  k0_ = keys[0];
  k1_ = keys[1];
}

uint64_t KeyedHash::operator()(std::string_view bytes) const {
  Sip s{k0_ ^ 0x736f6d6570736575ull, k1_ ^ 0x646f72616e646f6dull, k0_ ^ 0x6c7967656e657261ull, k1_ ^ 0x7465646279746573ull};
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    uint64_t m;
    std::memcpy(&m, bytes.data() + at, 8);
    s.absorb(m);
  }
  // The last block holds up to 7 leftover bytes with the length, modulo 256, in its top byte. For
  // 10 bytes, bytes 8 and 9 fill the low 16 bits and 10 goes on top.
  uint64_t last = uint64_t(bytes.size()) << 56;
  for (size_t i = 0; at + i < bytes.size(); ++i) last |= uint64_t(uint8_t(bytes[at + i])) << (8 * i);
  s.absorb(last);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace vorn::clipboard
