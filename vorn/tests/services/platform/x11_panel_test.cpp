// An overlay panel on a real X server: the window carries the panel's properties (undecorated
// utility window above the others, on every desktop, out of taskbar and pager, mapped without
// activation), its opacity follows the alpha, an empty input shape makes it click-through, and a
// bounding shape rounds its corners.
#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sys/native_ui/x11/panel_window.h"
#include "vorn/tests/engine/windowing/x11_server.h"

namespace vorn::x11_panel_test {
namespace {

// Each test gets its own connection and a 200 x 100 window that is never mapped; properties and
// shapes can be set and read without that. The read helpers need no flush or wait after a change,
// because the server handles the requests of one connection in order.
class X11Panel : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) GTEST_SKIP() << "the X11 tests run under their own label (ctest -L x11)";
    // May start a server of its own, which own_ then holds. It is a member, so it lasts until
    // after TearDown has disconnected.
    display_ = test::choose_display(own_);
    if (display_.empty()) GTEST_SKIP() << "no X server: DISPLAY is not set and Xvfb is not installed";
    // A server that was just started may not accept connections yet: 40 tries, 50 ms apart, allow
    // about two seconds.
    for (int i = 0; i < 40 && !c_; ++i) {
      xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
      if (!xcb_connection_has_error(c)) {
        c_ = c;
      } else {
        // xcb_connect returns an object even when it fails, and that has to be released as well.
        xcb_disconnect(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    ASSERT_NE(c_, nullptr);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen_->root, 10, 10, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    xcb_flush(c_);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when there is no connection.
    if (c_) xcb_disconnect(c_);
  }

  xcb_atom_t atom(const char* name) {
    // The 0 creates the atom if it does not exist, so a name the code under test never used shows
    // up as an absent property and not as an error.
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  std::vector<uint32_t> property(const char* name) {
    std::vector<uint32_t> out;
    // The limit of 64 counts 32-bit units, while the length of the value comes back in bytes,
    // hence the division by 4. An absent property has length 0 and gives an empty vector.
    auto* r = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window_, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                                     nullptr);
    if (!r) return out;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r));
    out.assign(data, data + xcb_get_property_value_length(r) / 4);
    std::free(r);
    return out;
  }
  // An empty result means that the region covers nothing, or that the request failed.
  std::vector<xcb_rectangle_t> shape(xcb_shape_kind_t kind) {
    std::vector<xcb_rectangle_t> out;
    auto* r = xcb_shape_get_rectangles_reply(c_, xcb_shape_get_rectangles(c_, window_, kind), nullptr);
    if (!r) return out;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r);
    out.assign(rects, rects + xcb_shape_get_rectangles_rectangles_length(r));
    std::free(r);
    return out;
  }

  std::optional<test::OwnServer> own_;
  std::string display_;
  xcb_connection_t* c_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t window_ = 0;
};

TEST_F(X11Panel, CarriesThePanelProperties) {
  namespace x11 = sys::native_ui::x11;
  x11::make_panel(c_, window_);
  // The flag 2 says that the decorations field, the third value, is valid, and its 0 asks for no
  // decorations.
  EXPECT_EQ(property("_MOTIF_WM_HINTS"), (std::vector<uint32_t>{2, 0, 0, 0, 0}));
  EXPECT_EQ(property("_NET_WM_WINDOW_TYPE"), (std::vector<uint32_t>{atom("_NET_WM_WINDOW_TYPE_UTILITY")}));
  EXPECT_EQ(property("_NET_WM_STATE"), (std::vector<uint32_t>{atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                                              atom("_NET_WM_STATE_SKIP_PAGER")}));
  // All bits set is the window manager convention for every desktop.
  EXPECT_EQ(property("_NET_WM_DESKTOP"), (std::vector<uint32_t>{0xFFFFFFFFu}));
  EXPECT_EQ(property("_NET_WM_USER_TIME"), (std::vector<uint32_t>{0}));

  // The Dock icon stands for the taskbar entry.
  x11::set_skip_taskbar(c_, window_, false);
  // Only the taskbar entry goes; the other two states must survive the rewrite.
  EXPECT_EQ(property("_NET_WM_STATE"), (std::vector<uint32_t>{atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_SKIP_PAGER")}));
  x11::set_skip_taskbar(c_, window_, true);
  EXPECT_EQ(property("_NET_WM_STATE").size(), 3u);

  x11::set_opacity(c_, window_, 0);
  // Fully transparent is stored as 0, whereas fully opaque removes the property, as checked below.
  EXPECT_EQ(property("_NET_WM_WINDOW_OPACITY"), (std::vector<uint32_t>{0}));
  x11::set_opacity(c_, window_, 0.5);
  // Half of 0xFFFFFFFF is 2147483647.5, which is rounded up.
  EXPECT_EQ(property("_NET_WM_WINDOW_OPACITY"), (std::vector<uint32_t>{0x80000000u}));
  x11::set_opacity(c_, window_, 1);
  EXPECT_TRUE(property("_NET_WM_WINDOW_OPACITY").empty());
  EXPECT_FALSE(x11::compositing(c_, 0));  // a bare Xvfb has no compositing manager
}

TEST_F(X11Panel, ClickThroughAndRoundedCorners) {
  namespace x11 = sys::native_ui::x11;
  x11::set_click_through(c_, window_, true);
  EXPECT_TRUE(shape(XCB_SHAPE_SK_INPUT).empty());
  x11::set_click_through(c_, window_, false);
  const auto input = shape(XCB_SHAPE_SK_INPUT);
  // Turning click-through off brings back one rectangle over the whole window, not an empty
  // region.
  ASSERT_EQ(input.size(), 1u);
  EXPECT_EQ(input[0].width, 200u);

  x11::shape_corners(c_, window_, 200, 100, 10);
  int area = 0;
  bool corner_cut = true;
  for (const xcb_rectangle_t& r : shape(XCB_SHAPE_SK_BOUNDING)) {
    area += r.width * r.height;
    // A rectangle starting at the origin would cover the corner pixel that rounding has to remove.
    if (r.x == 0 && r.y == 0) corner_cut = false;
  }
  EXPECT_TRUE(corner_cut);
  EXPECT_LT(area, 200 * 100);
  // Rounding can only cut inside the four 10 x 10 corner squares, so the area stays above 20000 -
  // 400 = 19600. True quarter circles would remove about 86.
  EXPECT_GT(area, 200 * 100 - 4 * 10 * 10);
}

}  // namespace
}  // namespace vorn::x11_panel_test
