/*
 * Drives the clipboard core against an in-memory board, with time moved by hand. A write goes
 * through the core to the board, and its slot reports what became of it: Written, Cleared,
 * Replaced or Failed. The core notices expiry and foreign copies when it is ticked, so the fixture
 * ticks before it writes or pastes, while tests that move the clock or the board directly tick
 * themselves. The last test shares one board between two clipboard handles.
 */
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/src/text/clipboard/core.h"
#include "vorn/src/text/clipboard/memory.h"

namespace vorn::clipboard {
namespace {

using content::ClipboardContent;
using content::ClipboardImage;
using Kind = SecretState::Kind;

// The three differ in what they let through: All includes images and files, Text keeps sanitised
// HTML beside the text, Plain takes the text alone.
const ReadPurpose kPasteAll = PasteRead{purpose::Window{}, PasteForms::All};
const ReadPurpose kPasteText = PasteRead{purpose::Window{}, PasteForms::Text};
const ReadPurpose kPastePlain = PasteRead{purpose::Window{}, PasteForms::Plain};

// A core over a memory board with a clock the test moves.
struct Fixture {
  Instant now{};
  // The clock reads `now` through `this`, so changing `now` moves the core's time. A copied or
  // moved fixture would still read the original's clock.
  Core core{KeyedHash(1, 2), [this] { return now; }};
  MemoryBoard board;

  void write(ClipboardContent c, std::shared_ptr<Slot> slot = nullptr, std::optional<ClearAfter> after = std::nullopt) {
    core.tick(board);
    // Without a slot there is no Unwritten, so nothing reports the outcome of such a write.
    core.handle(board, request::Write{ClipboardWrite{std::move(c), after, slot ? std::make_shared<Unwritten>(slot) : nullptr}, {}});
  }
  std::optional<Reply> paste(const ReadPurpose& p = kPasteAll) {
    // Ticking first lets an expired or replaced copy be noticed before the answer is made.
    core.tick(board);
    return core.answer(board, p);
  }
};

// Its visible text is "Hi Ann", matching the plain text written beside it in the tests.
constexpr std::string_view kPillHtml = "<p>Hi <span data-pill=\"Name\">Ann</span></p>";

TEST(ClipboardCore, OwnPillsComeBackTrustedOnlyWhileUnchanged) {
  Fixture f;
  f.write(ClipboardContent::of("Hi Ann").with_html(kPillHtml));
  ASSERT_TRUE(f.core.has_own_pills());
  std::optional<Reply> back = f.paste();
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->content.pills_trusted);
  // Pasting does not use the record up: a second paste, with fewer forms, is still recognised.
  EXPECT_TRUE(f.paste(kPasteText)->content.pills_trusted);

  // Another application changed the pill's label on the board, keeping the change count.
  f.board.content = ClipboardContent::of("Hi Ann").with_html("<p>Hi <span data-pill=\"Nome\">Ann</span></p>");
  // Assigning `content` directly leaves the change count as it was, so only comparing the contents
  // can reveal the edit.
  EXPECT_FALSE(f.paste()->content.pills_trusted);
  // Or the text beside it.
  f.board.content = ClipboardContent::of("Hi Bob").with_html(kPillHtml);
  EXPECT_FALSE(f.paste()->content.pills_trusted);

  // Someone else copies the same thing: the change count moved, the pills are forgotten.
  f.write(ClipboardContent::of("Hi Ann").with_html(kPillHtml));
  // Identical contents, but written past the core. The count alone has to end the recognition
  // here.
  f.board.write(ClipboardContent::of("Hi Ann").with_html(kPillHtml), false);
  EXPECT_FALSE(f.paste()->content.pills_trusted);
  EXPECT_FALSE(f.core.has_own_pills());

  // A copy without pill spans, or an expiring one, records none.
  f.write(ClipboardContent::of("x").with_html("<b>x</b>"));
  EXPECT_FALSE(f.core.has_own_pills());
  // The same pill markup was recorded above without a time limit, so the expiry is what makes the
  // difference.
  f.write(ClipboardContent::of("Hi Ann").with_html(kPillHtml), nullptr, ClearAfter{60, 0});
  EXPECT_FALSE(f.core.has_own_pills());
}

TEST(ClipboardCore, ExpiringCopyIsClearedOnTimeOrLeftToWhoeverReplacedIt) {
  {
    Fixture f;
    auto slot = std::make_shared<Slot>();
    f.write(ClipboardContent::of("secret"), slot, ClearAfter{30, 0});
    EXPECT_EQ(slot->state().kind, Kind::Written);
    f.now += std::chrono::seconds(29);
    f.core.tick(f.board);
    // One second short of the limit the copy stays; at exactly 30 seconds it goes, so the deadline
    // itself counts as expired.
    EXPECT_TRUE(f.board.content);
    f.now += std::chrono::seconds(1);
    f.core.tick(f.board);
    EXPECT_FALSE(f.board.content);
    EXPECT_EQ(slot->state().kind, Kind::Cleared);
    EXPECT_FALSE(f.core.held());
  }
  {
    Fixture f;
    auto slot = std::make_shared<Slot>();
    f.write(ClipboardContent::of("secret"), slot, ClearAfter{30, 0});
    f.board.write(ClipboardContent::of("mine"), false);  // the user copied something else
    // This tick finds the foreign copy and settles the slot long before the deadline.
    f.core.tick(f.board);
    EXPECT_EQ(slot->state().kind, Kind::Replaced);
    f.now += std::chrono::seconds(60);
    f.core.tick(f.board);
    // At 60 seconds the old 30-second deadline has passed, yet the newer copy must survive it.
    EXPECT_EQ(f.board.content, ClipboardContent::of("mine"));
  }
  {
    // Our own next copy replaces the held one.
    Fixture f;
    auto slot = std::make_shared<Slot>();
    f.write(ClipboardContent::of("secret"), slot, ClearAfter{30, 0});
    // The tick inside this write still finds the held copy on the board; it is handling the new
    // write that settles the old slot.
    f.write(ClipboardContent::of("next"));
    EXPECT_EQ(slot->state().kind, Kind::Replaced);
  }
  {
    // A clear for another slot leaves the held copy alone; the held one's own clear removes it.
    Fixture f;
    auto slot = std::make_shared<Slot>();
    f.write(ClipboardContent::of("secret"), slot, ClearAfter{30, 0});
    // A clear names its copy by slot, so a fresh slot matches nothing held.
    f.core.handle(f.board, request::Clear{std::make_shared<Slot>()});
    EXPECT_TRUE(f.board.content);
    // The clock has not moved, so the removal comes from the request and not from expiry.
    f.core.handle(f.board, request::Clear{slot});
    EXPECT_FALSE(f.board.content);
    EXPECT_EQ(slot->state().kind, Kind::Cleared);
  }
  {
    // A duration past the clock's end never expires.
    Fixture f;
    // Adding this many seconds to the clock would overflow. The copy is still held, but without an
    // expiry time.
    f.write(ClipboardContent::of("secret"), std::make_shared<Slot>(), ClearAfter{UINT64_MAX, 0});
    ASSERT_TRUE(f.core.held());
    EXPECT_FALSE(f.core.held()->expires);
  }
}

TEST(ClipboardCore, RefusedAndCancelledWritesLeaveTheBoardAlone) {
  Fixture f;
  f.write(ClipboardContent::of("before"));
  f.board.refusal = "the board is read-only";
  auto slot = std::make_shared<Slot>();
  f.write(ClipboardContent::of("after"), slot);
  EXPECT_EQ(slot->state(), (SecretState{Kind::Failed, "the board is read-only"}));
  EXPECT_EQ(f.board.content, ClipboardContent::of("before"));
  // Only the first write counted: a refused one must not advance the change count, or it would
  // look like a new copy.
  EXPECT_EQ(f.board.change, 1u);

  // With the refusal lifted, cancellation is the only thing left that can stop the next write.
  f.board.refusal.reset();
  auto cancelled = std::make_shared<Slot>();
  cancelled->cancelled = true;
  f.write(ClipboardContent::of("after"), cancelled);
  EXPECT_EQ(f.board.content, ClipboardContent::of("before"));
  EXPECT_EQ(cancelled->state().kind, Kind::Cleared);
}

TEST(ClipboardCore, AnswersOnlyWithTheFormsThePasteTakes) {
  ClipboardContent image_only;
  // Built directly instead of through from_png, so the bytes need not be a real PNG.
  image_only.image = ClipboardImage{std::make_shared<const std::string>("png"), 1, 1};
  ClipboardContent files_only;
  files_only.files = {"/tmp/a"};
  struct Case {
    const char* name;
    std::optional<ClipboardContent> board;
    ReadPurpose purpose;
    std::optional<ClipboardContent> reply;
  };
  // An absent reply differs from an empty one: on an empty board a paste gets no reply, while a
  // numbered read gets empty content.
  for (const Case& c : std::vector<Case>{
           {"plain target, only an image", image_only, kPastePlain, std::nullopt},
           {"text target, only an image", image_only, kPasteText, std::nullopt},
           {"all, only an image", image_only, kPasteAll, image_only},
           {"all, only files", files_only, kPasteAll, files_only},
           {"empty board, paste", std::nullopt, kPasteAll, std::nullopt},
           {"empty board, numbered read", std::nullopt, NumberedRead{7}, ClipboardContent()},
           {"empty text is a text", ClipboardContent(), kPastePlain, ClipboardContent()},
           {"plain takes the text alone", ClipboardContent::of("t").with_html("<b>t</b>"), kPastePlain, ClipboardContent::of("t")},
           {"html is sanitised", ClipboardContent::of("t").with_html("<b onload=x>t</b>"), kPasteText,
            ClipboardContent::of("t").with_html("<b>t</b>")},
       }) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // Written past the core, so the contents count as someone else's copy.
    if (c.board) f.board.write(*c.board, false);
    const std::optional<Reply> reply = f.paste(c.purpose);
    ASSERT_EQ(reply.has_value(), c.reply.has_value());
    if (!reply) continue;
    EXPECT_EQ(reply->content, *c.reply);
    // The reply carries its purpose back, including the number 7 of the numbered read.
    EXPECT_TRUE(reply->purpose == c.purpose);
  }
}

TEST(MemoryClipboard, RuntimesSharingOneSeeEachOthersCopies) {
  MemoryClipboard one;
  // Copying the handle shares the board and does not duplicate it.
  MemoryClipboard two = one;
  one.handle(request::Write{ClipboardWrite{ClipboardContent::of("from one")}, {}});
  const std::optional<Reply> got = two.answer(kPastePlain);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->content.text, "from one");
  two.handle(request::Write{ClipboardWrite{ClipboardContent::of("from two")}, {}});
  // One write through each handle, counted on the same board.
  EXPECT_EQ(one.with([](Memory& m) { return m.board.change; }), 2u);

  // A clear for a copy's slot travels the route the write was bound to.
  auto slot = std::make_shared<Slot>();
  ClipboardWrite expiring{ClipboardContent::of("secret"), ClearAfter{30, 0}, std::make_shared<Unwritten>(slot)};
  // Bound before the write is moved away; the slot then knows the route that its clear will take.
  expiring.bind(one.route());
  one.handle(request::Write{std::move(expiring), {}});
  slot->route()->send_clear(slot);
  EXPECT_EQ(slot->state().kind, Kind::Cleared);
  // The clear went through the first handle's route, and the second finds the board empty.
  EXPECT_FALSE(two.answer(kPasteAll));
}

}  // namespace
}  // namespace vorn::clipboard
