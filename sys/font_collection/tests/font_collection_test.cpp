/*
 * Tests the folder walk, the table readers and the font collection without any installed font.
 * Fonts come from build_tiny_font, either handed over as bytes or written into a TempDir, which
 * deletes its tree when the test ends. The walk tests need only file names, so their files hold a
 * single letter. The last test compares registering by path with registering whole bytes, then
 * follows when files are read and what happens when one changes on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "sys/font_collection/font_collection.h"
#include "sys/font_collection/font_tables.h"
#include "sys/font_collection/font_walk.h"
#include "sys/font_collection/testing/tiny_font.h"

namespace fs = std::filesystem;
using namespace sys::font_collection;
using tiny::TinyFont;

namespace {

// Owns a folder for the length of one test. The process ID and the object's address in its name
// keep parallel runs and several live instances apart. A copy would share the folder and delete it
// early, so pass it by reference.
struct TempDir {
  fs::path root;
  TempDir() {
    root = fs::temp_directory_path() / ("fontwalk-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(root);
  }
  ~TempDir() { fs::remove_all(root); }
  void touch(const fs::path& rel) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << "x";
  }
};

FontBytes bytes_of(const TinyFont& f) {
  return font_bytes(tiny::build_tiny_font(f));
}

}  // namespace

// The shortest name accepted is a bare extension: ".ttf" has four characters and leaves "ttf",
// while "otf" has three and is refused.
TEST(FontWalk, KeysKeepExtensionAndDropSpacesAndStops) {
  EXPECT_EQ(font_file_key("SFNS.ttf"), "sfnsttf");
  EXPECT_EQ(font_file_key("Apple Color Emoji.ttc"), "applecoloremojittc");
  EXPECT_EQ(font_file_key("Foo Bar.TTF"), "foobarttf");
  EXPECT_EQ(font_file_key("Foo.woff"), "");
  EXPECT_EQ(font_file_key(".ttf"), "ttf");
  EXPECT_EQ(font_file_key("otf"), "");
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \xFF escape.
  EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(FontWalk, DepthFirstFromTheStackAssetsFirst) {
  TempDir d;
  d.touch("sys/A.ttf");
  d.touch("lib/sub/Foo Bar.TTF");
  d.touch("lib/skip.woff");
  d.touch("assets/com_x_Font1/Asset.otf");
  d.touch("assets/other/Hidden.otf");
  // The back of the stack is popped first, so lib comes before sys. assets/other does not match
  // the prefix, so Hidden.otf must not appear, and skip.woff is no font name.
  WalkPlan plan{{(d.root / "sys").string(), (d.root / "lib").string()},
                (d.root / "assets").string(), "com_x_Font", 4097};
  auto files = walk_font_dirs(plan);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].key, "assetotf");   // the asset folders are walked first
  EXPECT_EQ(files[1].key, "foobarttf");  // then the last root
  EXPECT_EQ(files[2].key, "attf");
}

TEST(FontWalk, SameFolderTwiceIsReadOnceAndTheFolderCapHolds) {
  TempDir d;
  d.touch("a/One.ttf");
  WalkPlan twice{{(d.root / "a").string(), (d.root / "a").string()}, "", "", 4097};
  EXPECT_EQ(walk_font_dirs(twice).size(), 1u);

  // Five nested folders with a font each; a cap of 3 reads the first three only.
  fs::path p = d.root / "deep";
  for (int i = 0; i < 5; ++i) {
    p /= "d" + std::to_string(i);
    fs::create_directories(p);
    std::ofstream(p / ("F" + std::to_string(i) + ".ttf")) << "x";
  }
  // The cap is used up by deep, d0 and d1. Each folder has at most one subfolder, so the result
  // does not depend on the order in which the system lists entries.
  WalkPlan capped{{(d.root / "deep").string()}, "", "", 3};
  auto files = walk_font_dirs(capped);
  ASSERT_EQ(files.size(), 2u);  // deep itself has no font; d0 and d1 do
  EXPECT_EQ(files[0].key, "f0ttf");
}

TEST(FontCollection, RegistersFamiliesOfAFontFileOnce) {
  FontCollection c;
  TinyFont regular;
  regular.family = "Tiny Sans";
  TinyFont bold = regular;
  bold.weight = 700;
  auto a = c.register_blob(bytes_of(regular));
  auto b = c.register_blob(bytes_of(bold));
  ASSERT_EQ(a.size(), 1u);
  // Two files with the same family name share one family ID and add their faces to it.
  EXPECT_EQ(a, b);
  EXPECT_EQ(c.family_id("Tiny Sans"), a[0]);
  EXPECT_EQ(c.family_name(a[0]), "Tiny Sans");
  EXPECT_FALSE(c.family_id("Tiny"));
  // No face has weight 650; the 700 one must win over the 400 one.
  const Face* heavy = c.best_face(a[0], 650, false);
  ASSERT_NE(heavy, nullptr);
  EXPECT_EQ(heavy->weight, 700);
  EXPECT_TRUE(heavy->covers('a'));
  EXPECT_FALSE(heavy->covers('z'));
  // A name that is not registered is passed over and the next one tried.
  std::vector<std::string> stack = {"Missing", "Tiny Sans"};
  EXPECT_EQ(c.query(stack, 400, false)->weight, 400);
}

TEST(FontCollection, UnreadableBytesRegisterNothing) {
  FontCollection c;
  // Opens with the TrueType version number but ends long before a full header.
  auto junk = font_bytes({0, 1, 0, 0, 9, 9, 9});
  EXPECT_TRUE(c.register_blob(junk).empty());
  auto truncated = tiny::build_tiny_font(TinyFont{});
  // The directory begins at 12 with 16 bytes per entry, so 40 bytes end inside the second entry.
  truncated.resize(40);
  EXPECT_TRUE(c.register_blob(font_bytes(truncated)).empty());
  EXPECT_TRUE(c.family_ids().empty());
}

TEST(FontCollection, FallbackKeysCanonicaliseTheLocale) {
  EXPECT_EQ(FontCollection::fallback_key("Hani", std::nullopt), "Hani");
  EXPECT_EQ(FontCollection::fallback_key("Hani", "zh_tw"), "Hani:zh-TW");
  EXPECT_EQ(FontCollection::fallback_key("Hani", "ja"), "Hani:ja");
  FontCollection c;
  std::vector<FamilyId> ids = {3, 1};
  // Order matters: a second append goes after the first list, and nothing is sorted or replaced,
  // giving 3, 1, 2.
  c.append_fallbacks("Hani:ja", ids);
  c.append_fallbacks("Hani:ja", std::vector<FamilyId>{2});
  auto list = c.fallbacks("Hani:ja");
  EXPECT_EQ(std::vector<FamilyId>(list.begin(), list.end()), (std::vector<FamilyId>{3, 1, 2}));
  EXPECT_TRUE(c.fallbacks("Hang").empty());
}

TEST(FontTables, ReadersRejectShortTables) {
  // Five bytes fall short of each reader's required fields: 'head' needs 20, 'OS/2' 64, 'fvar' 16
  // and 'trak' 8. For 'name' the count at byte 2 can be read, but the storage offset at byte 4
  // needs a sixth byte.
  std::vector<uint8_t> tiny(5, 0xFF);
  EXPECT_FALSE(read_units_per_em(tiny));
  EXPECT_FALSE(read_os2(tiny));
  EXPECT_FALSE(read_family_name(tiny));
  EXPECT_FALSE(read_fvar(tiny));
  EXPECT_FALSE(read_trak(tiny));
}

// Serifs by the PANOSE serif style when the PANOSE is of Latin text, else by the family class;
// an unclassified face (all zeros, as some variable fonts ship) reads as without serifs.
TEST(FontTables, SerifsComeFromPanoseThenTheFamilyClass) {
  struct Case {
    uint8_t family_class, panose_family, serif_style;
    bool serif;
  };
  const Case cases[] = {
      {0, 2, 2, true},    // cove serifs
      {0, 2, 11, false},  // normal sans
      {8, 2, 4, true},    // the PANOSE wins over a sans class
      {5, 0, 0, true},    // slab serif class, no PANOSE
      {8, 0, 0, false},   // sans serif class
      {0, 0, 0, false},   // unclassified
      {1, 3, 2, true},    // script PANOSE: the class decides
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> os2(78, 0);
    os2[4] = 1, os2[5] = 144;  // weight 400
    os2[30] = c.family_class;
    os2[32] = c.panose_family;
    os2[33] = c.serif_style;
    auto style = read_os2(os2);
    ASSERT_TRUE(style);
    // The casts make a failure print numbers; a uint8_t would be streamed as a character.
    EXPECT_EQ(style->serif, c.serif) << int(c.family_class) << " " << int(c.panose_family) << " " << int(c.serif_style);
  }
}

namespace {

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, so the file is flushed and closed by the end of the statement and
  // the next line can read it. An existing file is replaced whole.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

}  // namespace

// Files registered from their catalogue describe their faces exactly as reading them whole
// does, and are read only when a face is handed out or may have a character asked for.
TEST(FontCollection, FilesAreReadWhenAFaceIsFirstNeeded) {
  TempDir dir;
  TinyFont regular;
  regular.family = "Tiny Sans";
  TinyFont bold = regular;
  bold.weight = 700;
  bold.italic = true;
  TinyFont variable;
  variable.family = "Tiny Var";
  // The axis default of 350 differs from the 400 in 'OS/2', so the comparison below would show it
  // if the two ways of registering took the weight from different tables.
  variable.axes = {{"wght", 100, 350, 900}};
  variable.code_points = {' ', 0x4E2D};
  const std::pair<const char*, const TinyFont*> files[] = {
      {"regular.ttf", &regular}, {"bold.ttf", &bold}, {"var.ttf", &variable}};
  // Both collections get the same fonts in the same order, one by path and one by bytes, so equal
  // indexes and family IDs refer to the same face.
  FontCollection lazy, whole;
  for (auto [name, font] : files) {
    write_file(dir.root / name, tiny::build_tiny_font(*font));
    lazy.register_file((dir.root / name).string());
    whole.register_blob(bytes_of(*font), (dir.root / name).string());
  }
  ASSERT_EQ(lazy.face_count(), whole.face_count());
  for (size_t i = 0; i < lazy.face_count(); ++i) {
    const Face& a = lazy.face(i);
    const Face& b = whole.face(i);
    EXPECT_EQ(std::tie(a.family, a.family_id, a.weight, a.italic, a.variable_weight, a.weight_min, a.weight_max,
                       a.units_per_em, a.color, a.bitmap_only),
              std::tie(b.family, b.family_id, b.weight, b.italic, b.variable_weight, b.weight_min, b.weight_max,
                       b.units_per_em, b.color, b.bitmap_only))
        << a.family;
  }

  FontCollection c;
  auto sans = c.register_file((dir.root / "regular.ttf").string());
  c.register_file((dir.root / "bold.ttf").string());
  auto var = c.register_file((dir.root / "var.ttf").string());
  ASSERT_EQ(sans.size(), 1u);
  ASSERT_EQ(var.size(), 1u);
  EXPECT_EQ(c.family_name(var[0]), "Tiny Var");
  EXPECT_EQ(c.files_read(), 0u);
  EXPECT_FALSE(c.best_face_covering(var[0], 400, false, 'a')) << "a character its map lacks";
  // Turning down a character that is not in the map must not cost a whole-file read.
  EXPECT_EQ(c.files_read(), 0u);
  // This character is in the map, so the file is now read and the face comes back loaded.
  const Face* ideograph = c.best_face_covering(var[0], 400, false, 0x4E2D);
  ASSERT_NE(ideograph, nullptr);
  EXPECT_TRUE(ideograph->loaded());
  EXPECT_TRUE(ideograph->data && !ideograph->data->empty());
  EXPECT_EQ(c.files_read(), 1u);
  // Loads the regular face while its file is intact; the fallback further down relies on it.
  const Face* upright = c.best_face(sans[0], 400, false);
  ASSERT_NE(upright, nullptr);
  EXPECT_TRUE(upright->loaded());
  EXPECT_TRUE(upright->covers('b'));

  // A file that changed into junk after registration is passed over, never handed out unloaded.
  write_file(dir.root / "bold.ttf", {1, 2, 3});
  // The collection still holds the bold italic entry from registration, so it is the first choice
  // until loading it fails.
  const Face* slanted = c.best_face(sans[0], 700, true);
  ASSERT_NE(slanted, nullptr);
  EXPECT_TRUE(slanted->loaded());
  // Compares pointers: the very same Face object is handed out again.
  EXPECT_EQ(slanted, upright) << "the bold italic face failed, the regular one stands in";

  // Files the catalogue cannot read register nothing; others are read whole.
  write_file(dir.root / "junk.ttf", {0, 1, 0, 0, 9, 9, 9});
  // Junk, a missing file and a folder all end in an empty list of families.
  EXPECT_TRUE(c.register_file((dir.root / "junk.ttf").string()).empty());
  EXPECT_TRUE(c.register_file((dir.root / "missing.ttf").string()).empty());
  EXPECT_TRUE(c.register_file(dir.root.string()).empty());
}
