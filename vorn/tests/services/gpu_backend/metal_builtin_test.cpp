/*
 * Follows a shader stage from its settings to its Metal function and back out to disk. A StageKey
 * is boiled down to a short key, the key is looked up in a table of rows, and the row names a
 * function that must be present in the library blob. The capture tests go the other way and check
 * the Metal text, the table row and the files written for one function. Any mismatch along the
 * lookup shows as an empty answer, while a failed capture write ends the process.
 */
#include "vorn/src/services/own_gpu/builtin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <unistd.h>

#include "sys/metal/library.h"
#include "vorn/tests/services/gpu_backend/layout_entries.h"
#include "vorn/tests/services/gpu_backend/metal_fixture.h"

namespace {

namespace builtin = vorn::gpu::metal::builtin;
namespace layout = vorn::gpu::metal::layout;

TEST(MetalBuiltin, OnlyTheFourTextsSwitchTheLibraryOff) {
  // The match is exact, letter case and spaces included: "TRUE" and "true" count, "True" and "yes
  // " do not.
  for (const char* off : {"1", "true", "TRUE", "yes"}) EXPECT_TRUE(builtin::switches_off(off)) << off;
  for (const char* on : {"Yes", "on", "0", "", "True", "yes "}) EXPECT_FALSE(builtin::switches_off(on)) << on;
}

TEST(MetalBuiltin, KeysFollowEverySetting) {
  auto plan = layout::PipelineLayout::from_groups(
      {layout::BindGroupLayout::create({vorn::gpu::testing::entry(0, vorn::gpu::testing::F, gpu::BindingType::Texture)})}, 0);
  builtin::StageKey a;
  a.source_hash[0] = 7;
  a.stage = layout::FRAGMENT;
  a.entry = "fs";
  a.constants = {{"blur", 4}};
  // The key holds a pointer into the plan, so the plan has to outlive `a` and its copies.
  a.binds = &plan->stages[layout::FRAGMENT];
  const std::string k = builtin::key(a);
  // One 'k' and 32 lowercase hex digits make 33 characters.
  ASSERT_EQ(k.size(), 33u);
  EXPECT_EQ(k[0], 'k');
  EXPECT_EQ(k.find_first_not_of("0123456789abcdef", 1), std::string::npos);
  EXPECT_EQ(builtin::key(a), k);
  // Each variation starts again from `a`, so exactly one setting differs whenever a key is
  // compared with `k`.
  auto b = a;
  b.constants[0].second = 8;  // a constant changes the key
  EXPECT_NE(builtin::key(b), k);
  b = a;
  b.point_list = true;
  EXPECT_NE(builtin::key(b), k);
  b = a;
  // The texture is visible to the fragment stage alone, so the vertex table is empty; the stage
  // field itself stays FRAGMENT.
  b.binds = &plan->stages[layout::VERTEX];
  EXPECT_NE(builtin::key(b), k);
  EXPECT_NE(builtin::settings_text(a).find("(0,0)->bnonet0snone"), std::string::npos);
}

TEST(MetalBuiltin, TablesAreSearchedInByteOrder) {
  // The rows stand in ascending key order, which a search by order relies on. "k1" is a mere
  // prefix of "k1b" and must miss, and "kzz" sorts behind the last row.
  const builtin::Row rows[] = {{"k0a", "m1::vs", {}, {0, 0, 0}},
                               {"k1b", "m2::scene", {{1, 0}, {1, 1}}, {8, 8, 1}},
                               {"k9c", "m3::noop", {}, {1, 1, 1}}};
  ASSERT_NE(builtin::find_row(rows, "k1b"), nullptr);
  EXPECT_EQ(builtin::find_row(rows, "k1b")->workgroup, (std::array<std::uint32_t, 3>{8, 8, 1}));
  EXPECT_EQ(builtin::find_row(rows, "k1"), nullptr);
  EXPECT_EQ(builtin::find_row(rows, "kzz"), nullptr);
  std::array<std::uint8_t, 32> hash{};
  hash[0] = 0xab;
  const std::string_view sources[] = {"00000000000000000000000000000000", "ab000000000000000000000000000000"};
  EXPECT_TRUE(builtin::known_in(sources, hash));
  // The 32 hex digits of a source cover the first 16 bytes of the hash, so byte 15 is the last one
  // that can turn the match into a miss.
  hash[15] = 1;
  EXPECT_FALSE(builtin::known_in(sources, hash));
}

// A hit answers the row's sizes and workgroup with the library's function; a row whose function
// the library lacks, an unknown key and a library that does not load all miss without a word.
TEST(MetalBuiltin, RowsFindTheirFunctionInTheLibrary) {
  vorn::gpu::testing::MetalFixture f;
  const auto blob =
      metal::library_data(std::vector<metal::Function>{{"m1::scene", std::string(64, 'a'), "scene", "(1,0)b0"}});
  const builtin::Row rows[] = {{"k1", "m1::scene", {{1, 0}, {1, 1}}, {8, 8, 1}}, {"k2", "m2::gone", {}, {0, 0, 0}}};
  const builtin::Embedded data{rows, {}, blob};
  auto hit = builtin::find_in(data, *f.shared, "k1");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->function->entry, "scene");
  EXPECT_EQ(hit->function->plan, "(1,0)b0");
  EXPECT_EQ(hit->sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 0}, {1, 1}}));
  EXPECT_EQ(hit->workgroup, (std::array<std::uint32_t, 3>{8, 8, 1}));
  EXPECT_FALSE(builtin::find_in(data, *f.shared, "k2"));
  EXPECT_FALSE(builtin::find_in(data, *f.shared, "k3"));
  // The library's cell sits in the shared record, so the unloadable blob is tried on a fresh
  // record with "k1", the key that hit above.
  vorn::gpu::testing::MetalFixture other;
  const std::uint8_t junk[] = {'M', 'T', 'L', 'B'};
  EXPECT_FALSE(builtin::find_in({rows, {}, junk}, *other.shared, "k1"));
  EXPECT_FALSE(other.shared->builtin);  // the cell stays empty for the device's life
}

TEST(MetalBuiltin, CaptureKeepsTheIncludesOutsideTheNamespace) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 0}, {1, 1}};
  // Leading includes stay in front, since wrapping them would declare the headers' contents inside
  // the namespace.
  auto c = builtin::capture_text("#include <metal_stdlib>\n#include <simd/simd.h>\nkernel void scene() {}", "kabc",
                                 "scene", sizes, {8, 8, 1});
  EXPECT_EQ(c.metal, "#include <metal_stdlib>\n#include <simd/simd.h>\nnamespace " + c.function_namespace +
                         " {\nkernel void scene() {}\n}\n");
  EXPECT_EQ(c.row, "    (\"kabc\", \"" + c.function_namespace + "::scene\", &[(1, 0), (1, 1)], [8, 8, 1]),\n");
  auto whole = builtin::capture_text("vertex float4 vs() {}", "k1", "vs", {}, {0, 0, 0});
  EXPECT_EQ(whole.metal, "namespace " + whole.function_namespace + " {\nvertex float4 vs() {}\n}\n");
  EXPECT_EQ(whole.row, "    (\"k1\", \"" + whole.function_namespace + "::vs\", &[], [0, 0, 0]),\n");
  auto dangling = builtin::capture_text("x\n#include <y>", "k2", "fs", {}, {0, 0, 0});  // no newline after it
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // test: an include that follows other text is not moved out.
  EXPECT_EQ(dangling.metal.rfind("namespace ", 0), 0u);
}

TEST(MetalBuiltin, CaptureWritesItsThreeFiles) {
  const auto folder = std::filesystem::temp_directory_path() / ("vorn-capture-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::array<std::uint8_t, 32> hash{};
  hash[1] = 0x10;
  builtin::capture(folder, hash, "kernel void noop() {}", "kfff", "noop", {}, {1, 1, 1});
  // The same arguments must give the same namespace again, as the name of the .metal file is found
  // through it.
  auto c = builtin::capture_text("kernel void noop() {}", "kfff", "noop", {}, {1, 1, 1});
  std::ifstream metal(folder / (c.function_namespace + ".metal"));
  std::stringstream text;
  text << metal.rdbuf();
  EXPECT_EQ(text.str(), c.metal);
  EXPECT_TRUE(std::filesystem::exists(folder / "kfff.row"));
  // Byte 1 of the hash is 0x10, hence digits three and four of the file name.
  EXPECT_TRUE(std::filesystem::exists(folder / "00100000000000000000000000000000.source"));
  std::filesystem::remove_all(folder);
  EXPECT_DEATH(builtin::capture(folder / "missing", hash, "x", "k", "e", {}, {0, 0, 0}), "VORN_METAL_CAPTURE: write");
}

}  // namespace
