#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/src/text/clipboard/png_codec.h"
#include "vorn/src/view/drag_out/drag_out.h"

namespace vorn::drag_out {
namespace {

std::string png_of(uint32_t w, uint32_t h, std::vector<uint8_t> rgba) {
  return *encode_png(w, h, std::string_view(reinterpret_cast<const char*>(rgba.data()), rgba.size()));
}

TEST(DragOutPicture, PixelsCoverTheElementAndComeBackStraight) {
  const std::optional<PixelRect> r = pixel_rect({0.5f, 0, 10.2f, 5}, 2, 100, 100);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (PixelRect{1, 0, 21, 10}));
  const std::optional<DragImage> picture = picture_of(*r, 2, std::vector<uint8_t>(21 * 10 * 4, 255));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->size, (Size{10.5f, 5}));
  EXPECT_FLOAT_EQ(std::get<placement::At>(picture->placement).x, 0.5f);
  EXPECT_FALSE(pixel_rect({5, 5, 0, 10}, 2, 100, 100)) << "clipped away";
  EXPECT_EQ(pixel_rect({-10, 90, 30, 30}, 1, 100, 100), (PixelRect{0, 90, 20, 10})) << "clamped to the surface";

  struct Case {
    uint8_t colour, alpha, expected;
  };
  for (const Case& c : std::vector<Case>{{64, 128, 128}, {1, 1, 255}, {200, 100, 255}, {7, 0, 7}, {9, 255, 9}}) {
    std::vector<uint8_t> px = {c.colour, c.colour, c.colour, c.alpha};
    unpremultiply(px);
    EXPECT_EQ(px, (std::vector<uint8_t>{c.expected, c.expected, c.expected, c.alpha})) << int(c.colour) << "/" << int(c.alpha);
  }
  EXPECT_FALSE(encode_png(2, 2, std::string(15, '\0')));
}

TEST(DragOutPicture, FlatteningMixesInLinearLight) {
  // A transparent pixel becomes the background (linear 0.5 grey is sRGB 188), an opaque one stays.
  const std::string png = png_of(2, 1, {10, 20, 30, 0, 10, 20, 30, 255});
  const std::optional<std::string> flat = flatten(png, color::Color{0.5f, 0.5f, 0.5f, 1});
  ASSERT_TRUE(flat);
  const auto px = clipboard::decode_png(*flat, 1 << 20);
  ASSERT_TRUE(px);
  EXPECT_EQ(px->rgba, (std::vector<uint8_t>{188, 188, 188, 255, 10, 20, 30, 255}));
  EXPECT_FALSE(flatten("not a png", color::Color{}));
}

struct Drag {
  sys::dnd::RecordingDragSession session;
  std::vector<DragOutcome> heard;
  // The latest drag-out outlives the test otherwise, and the next one would cancel it here.
  ~Drag() {
    if (session.ended) session.ended(sys::dnd::kNone);
  }
  OutcomeCallback hear() {
    return [this](DragOutcome o) { heard.push_back(o); };
  }
  const sys::dnd::DragRequest& last() const { return session.requests.back(); }
};

DragOutStart start_with(DragItem item) {
  DragOutStart s;
  s.key = "el";
  s.item = std::move(item);
  s.visible_origin = {10, 10};
  s.visible_size = {0, 30};
  s.rect_origin = {5, 6};
  s.rect_size = {40, 50};
  s.press_point = {200, 300};
  return s;
}

TEST(DragOutSession, OperationsAndOutcomes) {
  EXPECT_EQ(operation_mask(kCopy | kMove), sys::dnd::kCopy | sys::dnd::kMove);
  EXPECT_EQ(operation_mask(kLink), sys::dnd::kLink);
  struct Case {
    uint32_t op;
    DragOutcome outcome;
  };
  for (const Case& c : std::vector<Case>{{sys::dnd::kCopy | sys::dnd::kMove, DragOutcome::Copied},
                                         {sys::dnd::kMove, DragOutcome::Moved},
                                         {sys::dnd::kDelete, DragOutcome::Moved},
                                         {sys::dnd::kGeneric, DragOutcome::Moved},
                                         {sys::dnd::kLink, DragOutcome::Linked},
                                         {sys::dnd::kNone, DragOutcome::Cancelled}}) {
    EXPECT_EQ(outcome_for(c.op), c.outcome) << c.op;
  }
  for (const auto& [ops, ignore] : std::vector<std::pair<uint8_t, bool>>{{kCopy | kMove, false}, {kCopy, true}, {0, true}}) {
    Drag d;
    DragItem item;
    item.text = "t";
    item.operations = ops;
    begin(d.session, start_with(item), std::nullopt, d.hear());
    EXPECT_EQ(d.last().ignore_modifiers, ignore);
  }
}

TEST(DragOutSession, ItemsFanAndCarryTheirForms) {
  Drag d;
  DragItem files;
  files.files = {"/a", "/b", "/c", "/d", "/e", "/f", "/g"};
  begin(d.session, start_with(files), std::nullopt, d.hear());
  std::vector<float> offsets;
  for (const auto& i : d.last().items) offsets.push_back(i.frame.x - d.last().items[0].frame.x);
  EXPECT_EQ(offsets, (std::vector<float>{0, 3, 6, 9, 12, 12, 12}));
  EXPECT_EQ(d.last().icon_for, "/a") << "no picture: the first file's icon";
  EXPECT_EQ(d.last().items[0].frame, (sys::dnd::Frame{168, 268, 64, 64}));
  EXPECT_EQ(d.last().items[0].forms[1], (std::pair<std::string, std::string>{"text/plain;charset=utf-8", "/a"}));

  DragItem text_and_file;
  text_and_file.files = {"/x y"};
  text_and_file.text = "words";
  begin(d.session, start_with(text_and_file), std::nullopt, d.hear());
  ASSERT_EQ(d.last().items.size(), 1u);
  EXPECT_EQ(d.last().items[0].forms, (std::vector<std::pair<std::string, std::string>>{
                                         {"text/uri-list", "file:///x%20y"}, {"text/plain;charset=utf-8", "words"}}));

  DragItem text_only;
  text_only.text = "words";
  begin(d.session, start_with(text_only), std::nullopt, d.hear());
  ASSERT_EQ(d.last().items.size(), 1u);
  EXPECT_EQ(d.last().items[0].frame, (sys::dnd::Frame{10, 10, 1, 30})) << "no picture, no files: the visible rectangle";
}

TEST(DragOutSession, PicturesArePlacedAsAsked) {
  const std::string png = png_of(100, 40, std::vector<uint8_t>(100 * 40 * 4, 255));
  const std::string small = png_of(2, 2, std::vector<uint8_t>(16, 255));
  struct Case {
    const char* name;
    DragImage image;
    sys::dnd::Frame frame;
  };
  for (const Case& c : std::vector<Case>{
           {"centred on the press", {png, std::nullopt, placement::Centered{}}, {150, 280, 100, 40}},
           {"over the element", {png, std::nullopt, placement::OverElement{}}, {5, 6, 40, 50}},
           {"at a corner, own size", {png, Size{20, 10}, placement::At{1, 2}}, {1, 2, 20, 10}},
       }) {
    Drag d;
    DragItem item;
    item.text = "t";
    item.image = c.image;
    // The item's own picture wins over a snapshot.
    begin(d.session, start_with(item), DragImage{small, std::nullopt, placement::At{0, 0}}, d.hear());
    EXPECT_EQ(d.last().items[0].frame, c.frame) << c.name;
    EXPECT_EQ(d.last().picture_png, png) << c.name;
  }
}

TEST(DragOutSession, TheElementHearsExactlyOnce) {
  Drag d;
  DragItem item;
  item.text = "t";
  begin(d.session, start_with(item), std::nullopt, d.hear());
  d.session.ended(sys::dnd::kCopy);
  d.session.ended(sys::dnd::kMove);
  EXPECT_EQ(d.heard, (std::vector<DragOutcome>{DragOutcome::Copied}));

  // Nothing to offer, or a session that cannot start: cancelled at once.
  begin(d.session, start_with(DragItem{}), std::nullopt, d.hear());
  d.session.refuse = true;
  begin(d.session, start_with(item), std::nullopt, d.hear());
  d.session.refuse = false;
  EXPECT_EQ(d.heard.size(), 3u);
  EXPECT_EQ(d.heard.back(), DragOutcome::Cancelled);

  // A second drag-out cancels a first that never ended; the first's late end is ignored.
  begin(d.session, start_with(item), std::nullopt, d.hear());
  auto first_end = d.session.ended;
  begin(d.session, start_with(item), std::nullopt, d.hear());
  EXPECT_EQ(d.heard.size(), 4u);
  EXPECT_EQ(d.heard.back(), DragOutcome::Cancelled);
  first_end(sys::dnd::kCopy);
  EXPECT_EQ(d.heard.size(), 4u);

  // A callback that throws is contained.
  begin(d.session, start_with(item), std::nullopt, [](DragOutcome) { throw std::runtime_error("boom"); });
  testing::internal::CaptureStderr();
  d.session.ended(sys::dnd::kCopy);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vorn: drag end callback panicked\n");
}

}  // namespace
}  // namespace vorn::drag_out
