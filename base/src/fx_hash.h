#pragma once
// FxHash: the small multiplicative hash used for maps keyed by ids, strings and hashes.
// Fast and deterministic; not resistant to chosen collisions, so never key it on hostile input
// where an attacker controls many keys.
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

namespace vorn {

class FxState {
 public:
  static constexpr uint64_t kSeed = 0x517cc1b727220a95ull;

  constexpr void add(uint64_t word) { hash_ = (std::rotl(hash_, 5) ^ word) * kSeed; }

  // Bytes go in as little-endian words of 8, then 4, 2 and 1.
  void write(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size >= 8) { uint64_t w; std::memcpy(&w, p, 8); add(w); p += 8; size -= 8; }
    if (size >= 4) { uint32_t w; std::memcpy(&w, p, 4); add(w); p += 4; size -= 4; }
    if (size >= 2) { uint16_t w; std::memcpy(&w, p, 2); add(w); p += 2; size -= 2; }
    if (size >= 1) { add(*p); }
  }

  void write_str(std::string_view s) {
    write(s.data(), s.size());
    add(0xff);  // terminator, so ("ab","c") and ("a","bc") differ
  }

  constexpr uint64_t finish() const { return hash_; }

 private:
  uint64_t hash_ = 0;
};

// Hash one value. Integers, enums, pointers and strings are built in; other types provide
// `void fx_hash_value(FxState&, const T&)` found by argument-dependent lookup.
template <class T>
void fx_hash_append(FxState& state, const T& value) {
  if constexpr (std::is_enum_v<T>) {
    state.add(static_cast<uint64_t>(static_cast<std::underlying_type_t<T>>(value)));
  } else if constexpr (std::is_integral_v<T>) {
    state.add(static_cast<uint64_t>(value));
  } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    // C strings hash by their characters, as the std::string keys they are looked up against do.
    if (value) {
      state.write_str(std::string_view(value));
    } else {
      state.add(0);
    }
  } else if constexpr (std::is_pointer_v<T>) {
    state.add(reinterpret_cast<uintptr_t>(value));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    state.write_str(std::string_view(value));
  } else {
    fx_hash_value(state, value);
  }
}

// Spreads every bit of `h` over every bit of the result (a bijection, so distinct hashes stay
// distinct). The state's last multiply carries a word's low bytes into the high bits only, while
// the hash tables pick slots and control bytes from the low bits: without this step the row keys
// "r1000000" to "r1999999", eight bytes each, fell into a few thousand slots.
constexpr uint64_t fx_spread(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

struct FxHasher {
  using is_transparent = void;
  template <class T>
  size_t operator()(const T& value) const {
    FxState state;
    fx_hash_append(state, value);
    return static_cast<size_t>(fx_spread(state.finish()));
  }
};

// std::equal_to<> is transparent, so string-keyed maps take string_view look-ups.
template <class K, class V>
using FxHashMap = absl::flat_hash_map<K, V, FxHasher, std::equal_to<>>;
template <class K>
using FxHashSet = absl::flat_hash_set<K, FxHasher, std::equal_to<>>;

}  // namespace vorn
