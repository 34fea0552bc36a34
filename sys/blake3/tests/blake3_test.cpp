/*
 * Checks the hasher against fixed digests and checks that the way input is split between update
 * calls doesn't matter. Both tests draw their input from pattern(), so the second compares
 * incremental hashing with the one-call form that the first has tied to known values.
 */
#include "sys/blake3/blake3.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The published test vectors: input byte i is i % 251, digest = first 32 bytes of the output.
struct Vector {
  std::size_t length;
  const char* hex;
};
// The lengths sit on and just beside the edges where the code takes another path: 64 and 65 for
// blocks, 1024 and 1025 for the first parent node, 2048 to 3073 for uneven trees. 8192 and 16384
// bytes are full trees of 8 and 16 chunks.
constexpr Vector VECTORS[] = {
    {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
    {63, "e9bc37a594daad83be9470df7f7b3798297c3d834ce80ba85d6e207627b7db7b"},
    {64, "4eed7141ea4a5cd4b788606bd23f46e212af9cacebacdc7d1f4c6dc7f2511b98"},
    {65, "de1e5fa0be70df6d2be8fffd0e99ceaa8eb6e8c93a63f2d8d1c30ecb6b263dee"},
    {128, "f17e570564b26578c33bb7f44643f539624b05df1a76c81f30acd548c44b45ef"},
    {129, "683aaae9f3c5ba37eaaf072aed0f9e30bac0865137bae68b1fde4ca2aebdcb12"},
    {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
    {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
    {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
    {2048, "e776b6028c7cd22a4d0ba182a8bf62205d2ef576467e838ed6f2529b85fba24a"},
    {2049, "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030"},
    {3072, "b98cb0ff3623be03326b373de6b9095218513e64f1ee2edd2525c7ad1e5cffd2"},
    {3073, "7124b49501012f81cc7f11ca069ec9226cecb8a2c850cfe644e327d22d3e1cd3"},
    {8192, "aae792484c8efe4f19e2ca7d371d8c467ffb10748d8a5a1ae579948f718a2a63"},
    {16384, "f875d6646de28985646f34ee13be9a576fd515f76b5b0a26bb324735041ddde4"},
};

// The pattern restarts at 0 at index 251. That period doesn't line up with 64 or 1024, so
// neighbouring blocks and chunks differ and a mix-up in their order would show.
std::vector<std::uint8_t> pattern(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = std::uint8_t(i % 251);
  return bytes;
}

TEST(Blake3, PublishedVectors) {
  for (const auto& v : VECTORS) {
    // EXPECT lets the loop go on after a mismatch, so one run lists each failing length.
    EXPECT_EQ(blake3::to_hex(blake3::hash(pattern(v.length))), v.hex) << "length " << v.length;
  }
}

TEST(Blake3, SplitUpdatesGiveTheSameDigest) {
  // 5000 bytes are four full chunks and 904 bytes of a fifth, so both merging and a partly filled
  // last block take part.
  auto bytes = pattern(5000);
  // Single bytes, pieces out of step with the blocks, exact blocks, pieces that cross a chunk
  // edge, and exact chunks.
  for (std::size_t step : {1u, 7u, 64u, 1000u, 1024u}) {
    blake3::Hasher h;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      // The last piece may be shorter: with a step of 1024 it is 904 bytes.
      h.update(std::span(bytes).subspan(at, std::min(step, bytes.size() - at)));
    }
    EXPECT_EQ(h.finalize(), blake3::hash(bytes)) << "step " << step;
  }
}

}  // namespace
