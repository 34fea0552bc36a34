#pragma once
// A keyed 64-bit hash (SipHash-1-3) with keys drawn from the system's random source when made.
// The clipboard remembers copied text only as such a hash, compared within one owner.
#include <cstdint>
#include <string_view>

namespace vorn::clipboard {

class KeyedHash {
 public:
  KeyedHash();  // random keys
  KeyedHash(uint64_t k0, uint64_t k1) : k0_(k0), k1_(k1) {}
  uint64_t operator()(std::string_view bytes) const;

 private:
  uint64_t k0_ = 0, k1_ = 0;
};

}  // namespace vorn::clipboard
