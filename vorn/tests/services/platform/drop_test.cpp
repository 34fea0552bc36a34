/*
 * Runs the drop receiver from reading dragged data, through naming and saving files, to the queue
 * of steps handed back to a window. A fake drag supplies types, data and promise callbacks, so no
 * desktop is needed. Tests call update, perform or exited with a window number, then take, which
 * returns the queued steps and empties the queue, so what one take returns is not seen by the
 * next. Tests that write files first point TMPDIR at a private folder.
 */
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vorn/src/text/clipboard/file_url.h"
#include "vorn/src/view/drop/drop.h"

namespace vorn::platform::drop {
namespace {

namespace fs = std::filesystem;

// A drag in progress, as the platform would describe it.
struct FakeDrag : DropInfo {
  uint8_t operations = kOperationCopy;
  Point point{10, 20};
  std::vector<std::map<std::string, std::string>> dragged;  // per item: type -> data
  // Returned as the number of files to wait for; it is independent of the items, so one promise
  // item can announce two files.
  size_t promised = 0;
  // Kept from the latest drop so that a test can deliver files when it likes, one call per file,
  // nullopt for a failed one.
  std::function<void(std::optional<std::string>)> arrive;
  std::string promise_folder;

  uint8_t source_operations() override { return operations; }
  Point location() override { return point; }
  // One list per item, in item order. Within an item the types come out in the map's sorted order,
  // not the order a test wrote them.
  std::vector<std::vector<std::string>> item_types() override {
    std::vector<std::vector<std::string>> out;
    for (const auto& item : dragged) {
      out.emplace_back();
      for (const auto& [type, data] : item) out.back().push_back(type);
    }
    return out;
  }
  std::optional<std::string> item_string(size_t i, std::string_view type) override { return item_data(i, type); }
  // A type the item lacks gives nullopt. The index is not checked, so it has to be a position in
  // the lists from item_types.
  std::optional<std::string> item_data(size_t i, std::string_view type) override {
    const auto it = dragged[i].find(std::string(type));
    return it == dragged[i].end() ? std::nullopt : std::optional(it->second);
  }
  // Writes no file: it records the folder and callback, and the test plays the source by calling
  // arrive.
  size_t receive_promises(const std::string& folder, std::function<void(std::optional<std::string>)> arrived) override {
    promise_folder = folder;
    arrive = std::move(arrived);
    return promised;
  }
};

// A private temporary folder for the drops of one test.
struct TempDir {
  fs::path path;
  std::string old;
  TempDir() {
    char pattern[] = "/tmp/vorn-drop-test-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array.
    path = ::mkdtemp(pattern);
    // Copied into a string before setenv, which may invalidate the pointer from getenv.
    if (const char* t = std::getenv("TMPDIR")) old = t;
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~TempDir() {
    if (old.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", old.c_str(), 1);
    // With an error code, a failed removal is reported here instead of thrown out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const std::string kPng = "\x89PNG fake image bytes";

// Six items give four paths: plain text and a web address yield none. A file URL or a promise wins
// over image data in the same item, and JPEG wins over TIFF. A promised type with no known
// extension leaves the bare name File.
TEST(Drop, ClassifiesItemsByTheTablesOrder) {
  FakeDrag drag;
  drag.dragged = {
      {{"text/uri-list", "# comment\r\nfile:///home/a/cat%20one.png\r\n"}, {"image/png", kPng}},
      {{"XdndDirectSave0", ""}, {"image/png", kPng}, {"application/x-promised-content-type", "application/pdf"}},
      {{"image/tiff", "t"}, {"image/jpeg", "j"}},
      {{"XdndDirectSave0", ""}, {"application/x-promised-content-type", "application/x-unknown"}},
      {{"text/plain", "words"}},
      {{"text/uri-list", "https://example.com/a.png"}},
  };
  std::vector<std::string> hover;
  for (const Item& item : items(drag)) hover.push_back(hover_path(item));
  EXPECT_EQ(hover, (std::vector<std::string>{"/home/a/cat one.png", "File.pdf", "Image.jpg", "File"}));
  // The extension comes from the second value, not from the type.
  EXPECT_EQ(hover_path(item::Image{"image/tiff", "png"}), "Image.png");

  // The scheme ignores case and localhost counts as this machine; another host, an encoded NUL or
  // another scheme gives no path.
  for (const auto& [uri, path] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"file:///tmp/x", "/tmp/x"}, {"FILE://localhost/tmp/x", "/tmp/x"}, {"file://other/tmp/x", std::nullopt},
           {"file:///tmp/a%00b", std::nullopt}, {"http://x/y", std::nullopt}}) {
    EXPECT_EQ(clipboard::file_path(uri), path) << uri;
  }
}

// The stem is the last path segment without query, fragment or final extension, so
// cat.final.png?size=2 gives cat.final. Control characters, colons, backslashes and leading dashes
// are dropped, and 100 letters are cut to 80.
TEST(Drop, StemsComeFromTheSourceAddressAndAreSafeNames) {
  // Some literals are split because a hex escape swallows every hex digit after it: \x7f joined to
  // d would read as \x7fd.
  for (const auto& [url, stem] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"https://example.com/photos/cat.final.png?size=2", "cat.final"},
           {"https://example.com/photos/cat/#frag", "cat"},
           {"https://example.com", std::nullopt},
           {"https://example.com/", std::nullopt},
           {"https://example.com/.hidden.png", std::nullopt},
           {"no-scheme/cat.png", std::nullopt},
           {"https://e.com/a:b\\c\x01\x7f" "d.png", "abcd"},
           {"https://e.com/--rm -rf.png", "rm -rf"},
           {"https://e.com/a\xc2\x85" "b.png", "ab"},  // a C1 control
           {"https://e.com/" + std::string(100, 'x') + ".png", std::string(80, 'x')},
       }) {
    EXPECT_EQ(url_stem(url), stem) << url;
  }
}

// Only the part after the last slash counts, so a suggested name cannot climb out of the folder;
// if nothing is left, it becomes File. The limit is 255 bytes: 254 letters plus a two-byte
// character make 256, so that whole character goes.
TEST(Drop, APromisedFileKeepsOnlyAPlainNameInTheDropsFolder) {
  for (const auto& [suggested, name] : std::vector<std::pair<std::string, std::string>>{
           {"report.pdf", "report.pdf"},
           {"../../home/me/.bashrc", "bashrc"},
           {"/etc/passwd", "passwd"},
           {"..", "File"},
           {"folder/", "File"},
           {"", "File"},
           {"--rm -rf.txt", "rm -rf.txt"},
           {"a\x01" "b\x7f\xc2\x85" "c.txt", "abc.txt"},
           {std::string(300, 'x'), std::string(255, 'x')},
           {std::string(254, 'x') + "\xc3\xa9", std::string(254, 'x')},  // never half a character
       }) {
    EXPECT_EQ(promised_file_name(suggested), name) << suggested;
  }
}

TEST(Drop, ImagesAreSavedAsNewPrivateFilesInAFolderOfTheirOwn) {
  TempDir tmp;
  Drops drops;
  FakeDrag drag;
  // The first line of text/x-moz-url is the address that names the image; the title after it is
  // not used. Two images share the stem cat.final, so the second gets a number, and the GIF has no
  // address and falls back to Image.
  drag.dragged = {{{"image/png", kPng}, {"text/x-moz-url", "https://e.com/photos/cat.final.png?size=2\nCat"}},
                  {{"image/png", kPng}, {"text/x-moz-url", "https://e.com/other/cat.final.png"}},
                  {{"image/gif", "GIF89a"}}};
  EXPECT_EQ(drops.update(1, drag), kOperationCopy);
  EXPECT_TRUE(drops.perform(1, drag));
  const std::vector<Step> steps = drops.take(1);
  // Enter from update, then Drop from perform; the assertion guards the index below.
  ASSERT_EQ(steps.size(), 2u);
  const auto& dropped = std::get<step::Drop>(steps[1]);
  ASSERT_EQ(dropped.paths.size(), 3u);
  const fs::path folder = fs::path(dropped.paths[0]).parent_path();
  EXPECT_EQ(fs::path(dropped.paths[0]).filename(), "cat.final.png");
  EXPECT_EQ(fs::path(dropped.paths[1]).filename(), "cat.final 2.png");
  EXPECT_EQ(fs::path(dropped.paths[2]).filename(), "Image.gif");
  EXPECT_EQ(folder.parent_path(), tmp.path / "vorn-drops");
  struct stat st{};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(dropped.paths[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream saved(dropped.paths[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), kPng);

  // The next drop gets a folder of its own.
  drops.update(1, drag);
  drops.perform(1, drag);
  const auto next = std::get<step::Drop>(drops.take(1)[1]);
  EXPECT_NE(fs::path(next.paths[0]).parent_path(), folder);
  EXPECT_EQ(fs::path(next.paths[0]).filename(), "cat.final.png");
}

TEST(Drop, NeverWritesThroughAPlantedLinkOrAFolderNotOurs) {
  TempDir tmp;
  // A link planted where the next name would go is skipped, and its target left alone.
  const fs::path folder = tmp.path / "f";
  fs::create_directory(folder);
  const fs::path victim = tmp.path / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, folder / "Image.png");
  const std::optional<std::string> saved = save_new_file(folder, "Image", "png", "new");
  ASSERT_TRUE(saved);
  EXPECT_EQ(fs::path(*saved).filename(), "Image 2.png");
  std::ifstream v(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(v), {}), "keep");
  // At most a thousand names are tried.
  for (int n = 2; n <= 1000; ++n) std::ofstream(folder / ("Full " + std::to_string(n) + ".png"));
  // With numbers 2 to 1000 this makes a thousand taken names, so the save gives up.
  std::ofstream(folder / "Full.png");
  EXPECT_FALSE(save_new_file(folder, "Full", "png", "x"));

  // The shared parent folder replaced by a link, or open to others: no drop folder.
  fs::create_directory(tmp.path / "elsewhere");
  fs::create_directory_symlink(tmp.path / "elsewhere", tmp.path / "vorn-drops");
  EXPECT_FALSE(drop_dir());
  // Removes the link itself, not the folder it points to, freeing the name for a real folder.
  fs::remove(tmp.path / "vorn-drops");
  fs::create_directory(tmp.path / "vorn-drops");
  fs::permissions(tmp.path / "vorn-drops", fs::perms::all);
  EXPECT_FALSE(drop_dir());
  // The same folder is accepted once only its owner has access, so the mode alone caused the
  // refusal.
  fs::permissions(tmp.path / "vorn-drops", fs::perms::owner_all);
  EXPECT_TRUE(drop_dir());
}

TEST(Drop, StepsQueueMovesCoalesceAndOperationsAreAnswered) {
  Drops drops;
  FakeDrag drag;
  drag.dragged = {{{"text/uri-list", "file:///a"}}};
  EXPECT_EQ(drops.update(7, drag), kOperationCopy);
  drag.point = {1, 1};
  drops.update(7, drag);
  drag.point = {2, 2};
  drops.update(7, drag);
  EXPECT_TRUE(drops.prepare(7));
  drops.exited(7);
  // Enter keeps the point of the first update, and the move to (1, 1) is replaced by the one to
  // (2, 2).
  EXPECT_EQ(drops.take(7), (std::vector<Step>{step::Enter{{10, 20}, {"/a"}}, step::Move{{2, 2}}, step::Leave{}}));
  EXPECT_FALSE(drops.prepare(7));

  drag.operations = kOperationGeneric;
  EXPECT_EQ(drops.update(7, drag), kOperationGeneric);
  drag.operations = 2;  // neither copy nor generic
  EXPECT_EQ(drops.update(7, drag), kOperationNone);
  // Losing the last acceptable operation ends the hover, so the queue closes with Leave.
  EXPECT_EQ(drops.take(7).back(), Step(step::Leave{}));

  // Nothing usable dragged: no answer and nothing queued; a drop of it is refused.
  drag.operations = kOperationCopy;
  drag.dragged = {{{"text/plain", "words"}}};
  EXPECT_EQ(drops.update(7, drag), kOperationNone);
  EXPECT_TRUE(drops.take(7).empty());
  EXPECT_FALSE(drops.perform(7, drag));
  EXPECT_EQ(drops.take(7), (std::vector<Step>{step::Leave{}}));
  EXPECT_TRUE(drops.take(99).empty());
}

TEST(Drop, PromisedFilesArriveAsOneDropOrGiveUpAfterTheLimit) {
  TempDir tmp;
  auto now = std::chrono::steady_clock::time_point{};
  // The clock reads now by reference, so the test moves time without sleeping.
  Drops drops([&] { return now; });
  FakeDrag drag;
  drag.dragged = {{{"text/uri-list", "file:///a"}}, {{"XdndDirectSave0", ""}}};
  drag.promised = 2;
  drops.update(3, drag);
  EXPECT_TRUE(drops.perform(3, drag));
  EXPECT_FALSE(drops.over(3)) << "the hover ends at the drop, not when the promises come in";
  // Takes the Enter away, so later calls show only what the arrivals add.
  drops.take(3);
  drag.arrive(drag.promise_folder + "/one.pdf");
  EXPECT_TRUE(drops.take(3).empty());
  drag.arrive(std::nullopt);  // the second failed
  // The failed file counts towards the two awaited but adds no path. The ordinary file comes
  // first, and the point is that of the drop.
  EXPECT_EQ(drops.take(3), (std::vector<Step>{step::Drop{{10, 20}, {"/a", drag.promise_folder + "/one.pdf"}}}));

  // A promise never kept: after the limit the drop carries what came, or leaves.
  drag.dragged = {{{"XdndDirectSave0", ""}}};
  drag.promised = 1;
  drops.update(3, drag);
  drops.perform(3, drag);
  drops.take(3);
  // One second short of the limit the drop still waits; reaching it exactly ends the wait, and
  // take itself notices. Nothing arrived, so Leave is queued instead of Drop.
  now += Drops::kReceptionLimit - std::chrono::seconds(1);
  EXPECT_TRUE(drops.take(3).empty());
  now += std::chrono::seconds(1);
  EXPECT_EQ(drops.take(3), (std::vector<Step>{step::Leave{}}));
  drag.arrive("/late");  // too late: nothing more is queued
  EXPECT_TRUE(drops.take(3).empty());
}

}  // namespace
}  // namespace vorn::platform::drop
