/*
 * Copies travel from ClipboardContent to pasteboard items and back over an in-memory board, whose
 * shared MemoryState the tests inspect directly. The PasteboardForms tests call PasteboardBoard on
 * the test's own thread. The ClipboardWorker tests send requests to a Worker, which opens its
 * board through the fixture's factory. Requests are handled in order, so an answered read proves
 * that the writes sent before it are done, and only then is the state worth checking.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sys/pasteboard/memory_pasteboard.h"
#include "vorn/src/text/clipboard/native.h"
#include "vorn/src/text/clipboard/png_codec.h"
#include "vorn/src/text/clipboard/tiff.h"

namespace vorn::clipboard::native {
namespace {

namespace pb = sys::pasteboard;
using content::ClipboardContent;
using Kind = SecretState::Kind;

// Keeps the order of the forms, so comparing the result checks both which forms an item has and
// which comes first.
std::vector<std::string> types_of(const pb::Item& item) {
  std::vector<std::string> out;
  for (const auto& [type, bytes] : item.forms) out.push_back(type);
  return out;
}

TEST(PasteboardForms, ACopyBecomesItemsWithItsForms) {
  const std::string text(pb::kText), html(pb::kHtml), url(pb::kFileUrl);
  auto state = std::make_shared<pb::MemoryState>();
  pb::MemoryPasteboard board(state);
  PasteboardBoard view(board);

  // write returns an error message or nothing, so ASSERT_FALSE here means that the write
  // succeeded.
  ASSERT_FALSE(view.write(ClipboardContent::of("plain"), false));
  ASSERT_EQ(state->items.size(), 1u);
  EXPECT_EQ(types_of(state->items[0]), (std::vector<std::string>{text}));

  ASSERT_FALSE(view.write(ClipboardContent::of("t").with_html("<b>t</b>"), false));
  EXPECT_EQ(*state->items[0].find(pb::kHtml), "<meta charset=\"utf-8\"><b>t</b>");
  // A charset already declared near the start, in any letter case, keeps the HTML unchanged;
  // otherwise the meta tag is put in front.
  const std::string named = "<html><head><meta CHARSET=\"utf-8\"></head>x</html>";
  ASSERT_FALSE(view.write(ClipboardContent::of("t").with_html(named), false));
  EXPECT_EQ(*state->items[0].find(pb::kHtml), named);
  // Here the declaration starts at byte 1100, too late to count, so the tag is added although the
  // HTML has one.
  const std::string late = std::string(1100, ' ') + "<meta charset=\"utf-8\">";
  ASSERT_FALSE(view.write(ClipboardContent::of("t").with_html(late), false));
  EXPECT_EQ(*state->items[0].find(pb::kHtml), "<meta charset=\"utf-8\">" + late);

  ClipboardContent files = ClipboardContent::of("t").with_html("<i>t</i>");
  files.files = {"/tmp/a b", "/tmp/c", "/tmp/d"};
  ASSERT_FALSE(view.write(files, false));
  // Three files make three items. The first also carries the text and HTML of the copy, and the
  // others hold nothing but their address.
  ASSERT_EQ(state->items.size(), 3u);
  EXPECT_EQ(types_of(state->items[0]), (std::vector<std::string>{text, html, url}));
  EXPECT_EQ(*state->items[0].find(pb::kFileUrl), "file:///tmp/a%20b");
  EXPECT_EQ(types_of(state->items[2]), (std::vector<std::string>{url}));

  // An expiring copy goes out as concealed text alone.
  ASSERT_FALSE(view.write(files, true));
  // The three items from the write before are replaced as a whole: the files and the HTML must not
  // outlive the switch to a concealed copy.
  ASSERT_EQ(state->items.size(), 1u);
  EXPECT_EQ(*state->items[0].find(pb::kPasswordHint), "secret");
  EXPECT_TRUE(state->items[0].find(pb::kConcealed));
  EXPECT_FALSE(state->items[0].find(pb::kHtml));

  // A relative path cannot be a file address: the write fails and the board keeps its copy.
  ClipboardContent relative = ClipboardContent::of("x");
  relative.files = {"docs/a"};
  EXPECT_EQ(view.write(relative, false), "the pasteboard refused the file");
  // The hint belongs to the concealed copy written above, so finding it proves that the refusal
  // came before the board was touched.
  EXPECT_TRUE(state->items[0].find(pb::kPasswordHint));
}

TEST(PasteboardForms, AnImageGoesOutAsPngAndTiffOrNotAtAll) {
  auto state = std::make_shared<pb::MemoryState>();
  pb::MemoryPasteboard board(state);
  PasteboardBoard view(board);
  // The pixel buffer needs four bytes a pixel: 3 x 2 x 4 = 24.
  const std::string png = *encode_png(3, 2, std::string(3 * 2 * 4, '\x40'));
  ClipboardContent picture = ClipboardContent::of("");
  picture.image = content::ClipboardImage::from_png(png);
  ASSERT_FALSE(view.write(picture, false));
  ASSERT_TRUE(state->items[0].find(pb::kTiff));
  // Decoding the TIFF again shows that it is a real image of the same size and not just a form
  // that is present.
  const std::optional<content::ClipboardImage> back = tiff_to_png(*state->items[0].find(pb::kTiff));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 3u);
  EXPECT_EQ(back->height, 2u);
  EXPECT_EQ(view.read(PasteForms::All)->image, picture.image);

  // A header that passes but pixels that do not decode: refused, and the board keeps its copy.
  std::string broken = png.substr(0, 33) + std::string(40, 'x');
  ClipboardContent bad = ClipboardContent::of("");
  // The 33 bytes kept from the good file are the 8-byte PNG signature and the 25-byte IHDR chunk.
  // That is enough for from_png to accept the image, so the failure has to come from the
  // conversion to TIFF.
  bad.image = content::ClipboardImage::from_png(broken);
  ASSERT_TRUE(bad.image);
  EXPECT_EQ(view.write(bad, false), "the image didn't convert to TIFF");
  EXPECT_EQ(*state->items[0].find(pb::kPng), png);
}

TEST(PasteboardForms, ReadsTakeWhatTheLevelAllowsWithinTheSizeLimits) {
  auto state = std::make_shared<pb::MemoryState>();
  pb::MemoryPasteboard board(state);
  PasteboardBoard view(board);
  // One form may list several addresses separated by CRLF, and further items may add their own.
  // All are gathered in order.
  pb::MemoryPasteboard::copy_from_elsewhere(
      *state, {pb::Item{{{std::string(pb::kText), "hi"}, {std::string(pb::kRtf), "{\\rtf1 hi}"},
                         {std::string(pb::kFileUrl), "file:///tmp/one\r\nfile://localhost/tmp/two\r\nfile://host/x"}}},
               pb::Item{{{std::string(pb::kFileUrl), "file:///tmp/three"}}}});
  const std::optional<ClipboardContent> all = view.read(PasteForms::All);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->text, "hi");
  EXPECT_EQ(all->rtf, SecretBuffer("{\\rtf1 hi}"));
  EXPECT_FALSE(all->html) << "no converter from RTF here";
  EXPECT_EQ(all->files, (std::vector<std::string>{"/tmp/one", "/tmp/two", "/tmp/three"}));
  const std::optional<ClipboardContent> text = view.read(PasteForms::Text);
  ASSERT_TRUE(text);
  // The Text level leaves the file addresses out even though the board still holds them.
  EXPECT_TRUE(text->files.empty());

  // HTML past 4 MiB is left out; the text still comes.
  pb::MemoryPasteboard::copy_from_elsewhere(
      *state, {pb::Item{{{std::string(pb::kText), "t"}, {std::string(pb::kHtml), std::string(kMaxHtmlBytes + 1, 'x')}}}});
  // One byte over kMaxHtmlBytes is the smallest size that has to be refused.
  EXPECT_FALSE(view.read(PasteForms::Text)->html);
  pb::MemoryPasteboard::copy_from_elsewhere(*state, {});
  // An empty board gives no content at all, which callers can tell apart from a copy with empty
  // text.
  EXPECT_FALSE(view.read(PasteForms::All));
}

// A worker over a memory board; the test keeps the board's state.
struct WorkerFixture {
  // Members are destroyed in reverse order, so the worker, declared last, goes first while the
  // state, counter and flag its factory uses still exist. The factory captures this, so a fixture
  // must stay where it was built.
  std::shared_ptr<pb::MemoryState> state = std::make_shared<pb::MemoryState>();
  // Counts the factory's calls; atomic because the factory can run on the worker's thread while
  // the test reads the number.
  std::atomic<int> opened{0};
  // Read whenever the factory runs, so a test has to change it before sending the request that
  // should see the change.
  bool available = true;
  std::unique_ptr<Worker> worker = Worker::spawn([this]() -> std::unique_ptr<pb::Pasteboard> {
    ++opened;
    if (!available) return nullptr;
    return std::make_unique<pb::MemoryPasteboard>(state);
  });

  // Waits at most two seconds and returns nothing when no answer came. The channel is shared, so a
  // reply after the deadline still has somewhere to go.
  std::optional<Reply> read(ReadPurpose purpose) {
    auto replies = std::make_shared<Channel<Reply>>();
    worker->send(request::Read{replies, purpose, nullptr});
    return replies->receive_until(std::chrono::steady_clock::now() + std::chrono::seconds(2));
  }
};

TEST(ClipboardWorker, WritesAndReadsInOrder) {
  WorkerFixture f;
  f.worker->send(request::Write{ClipboardWrite{ClipboardContent::of("one")}, std::nullopt});
  const std::optional<Reply> got = f.read(PasteRead{purpose::Window{}, PasteForms::Plain});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->content.text, "one");
  // A clear while nothing is held is dropped; the copy stays.
  f.worker->send(request::Clear{});
  EXPECT_EQ(f.read(NumberedRead{3})->content.text, "one");
  // Four requests were served by one board; it is opened once and kept.
  EXPECT_EQ(f.opened, 1);
}

TEST(ClipboardWorker, NoBoardAnswersNoClipboardAndTriesAgain) {
  WorkerFixture f;
  f.available = false;
  auto slot = std::make_shared<Slot>();
  auto flag = std::make_shared<std::atomic<bool>>(false);
  // The Unwritten handle reports the fate of the copy to the slot, and Notify raises the flag.
  // Both have to fire on failure too, or whoever waits on them would never hear.
  f.worker->send(request::Write{ClipboardWrite{ClipboardContent::of("x"), std::nullopt, std::make_shared<Unwritten>(slot)},
                                Notify{flag, nullptr}});
  EXPECT_FALSE(f.read(NumberedRead{1})) << "a read without a board gets no answer";
  EXPECT_EQ(slot->state(), (SecretState{Kind::Failed, "no clipboard"}));
  EXPECT_TRUE(*flag);
  // A failed open is not remembered: the next request calls the factory again.
  f.available = true;
  f.worker->send(request::Write{ClipboardWrite{ClipboardContent::of("y")}, std::nullopt});
  EXPECT_EQ(f.read(NumberedRead{2})->content.text, "y");
}

TEST(ClipboardWorker, ShutdownClearsAnExpiringCopyWithinTheWait) {
  WorkerFixture f;
  auto slot = std::make_shared<Slot>();
  // The delay of 3600 is far longer than the test runs, so only shutdown can be what clears this
  // copy.
  f.worker->send(request::Write{
      ClipboardWrite{ClipboardContent::of("secret"), ClearAfter{3600, 0}, std::make_shared<Unwritten>(slot)}, std::nullopt});
  ASSERT_TRUE(f.read(NumberedRead{1}));  // the write is done once the read after it is answered
  EXPECT_EQ(slot->state().kind, Kind::Written);
  const auto started = std::chrono::steady_clock::now();
  f.worker->shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << "shutdown never waits on the board";
  EXPECT_TRUE(f.state->items.empty());
  EXPECT_EQ(slot->state().kind, Kind::Cleared);
  f.worker->shutdown();  // a second shutdown returns at once
  EXPECT_FALSE(f.worker->send(request::Clear{})) << "nobody listens after shutdown";
}

TEST(ClipboardWorker, AnExpiringCopyIsClearedOnTimeByTheWorkersOwnTick) {
  WorkerFixture f;
  auto slot = std::make_shared<Slot>();
  // No request follows this write, so the clearing has to come from the worker waking by itself.
  f.worker->send(request::Write{
      ClipboardWrite{ClipboardContent::of("secret"), ClearAfter{0, 100'000'000}, std::make_shared<Unwritten>(slot)},
      std::nullopt});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Polling ends as soon as the copy is cleared. After two seconds the loop gives up and the check
  // below reports the state it found.
  while (slot->state().kind != Kind::Cleared && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(slot->state().kind, Kind::Cleared);
}

}  // namespace
}  // namespace vorn::clipboard::native
