/*
 * Compares both theme sets, token by token, with linear colour values written out by hand. The
 * expected lists are matched by position, so they must keep the order that in_order() returns. A
 * last test ties the selection fill to the set it belongs to.
 */
#include "vorn/src/core/color_tokens/tok.h"

#include <gtest/gtest.h>

namespace vorn::tok {
namespace {

struct Expected {
  float r, g, b, a;
};

// A list shorter than COUNT still compiles, with zeros in the missing places, so a new token shows
// up here as a mismatch unless it is all zero. The set name and index in the trace tell which
// entry failed.
void expect_tokens(const Tokens& tokens, const std::array<Expected, Tokens::COUNT>& expected, const char* set) {
  const auto colors = tokens.in_order();
  for (size_t i = 0; i < Tokens::COUNT; ++i) {
    SCOPED_TRACE(::testing::Message() << set << " token " << i);
    EXPECT_NEAR(colors[i].r, expected[i].r, 1e-4);
    EXPECT_NEAR(colors[i].g, expected[i].g, 1e-4);
    EXPECT_NEAR(colors[i].b, expected[i].b, 1e-4);
    EXPECT_FLOAT_EQ(colors[i].a, expected[i].a);
  }
}

TEST(Theme, LightTokensMatchTheirLinearValues) {
  // The light set reuses these two base colours at four alphas each, so a change to one base moves
  // four tokens.
  constexpr Expected sel{0.006887f, 0.008039f, 0.01077f, 1}, shade{0.005851f, 0.007997f, 0.0139f, 1};
  const auto with_alpha = [](Expected e, float a) { return Expected{e.r, e.g, e.b, a}; };
  expect_tokens(theme(false),
                {{{0.8687f, 0.8799f, 0.9031f, 1}, {1, 1, 1, 1}, {0, 0, 0, 0.10f}, {0.01053f, 0.01143f, 0.01343f, 1},
                  {0.1179f, 0.1254f, 0.1416f, 1}, {0, 0, 0, 0.13f}, with_alpha(sel, 0.13f), with_alpha(sel, 0.24f),
                  {1, 1, 1, 1}, {1, 1, 1, 1}, with_alpha(sel, 0.07f), with_alpha(sel, 0.12f),
                  with_alpha(shade, 0.16f), with_alpha(shade, 0.07f), with_alpha(shade, 0.20f),
                  with_alpha(shade, 0.30f)}},
                "light");
}

TEST(Theme, DarkTokensMatchTheirLinearValues) {
  expect_tokens(theme(true),
                {{{0.005943f, 0.006353f, 0.007244f, 1}, {0.01172f, 0.01253f, 0.01428f, 1}, {1, 1, 1, 0.05f},
                  {0.8631f, 0.8715f, 0.8888f, 1}, {0.3614f, 0.3740f, 0.4005f, 1}, {1, 1, 1, 0.055f},
                  {1, 1, 1, 0.05f}, {1, 1, 1, 0.085f}, {0.07634f, 0.07969f, 0.08683f, 1},
                  {0.9557f, 0.9557f, 0.9557f, 1}, {1, 1, 1, 0.016f}, {1, 1, 1, 0.03f}, {0, 0, 0, 0.42f},
                  {0, 0, 0, 0.28f}, {0, 0, 0, 0.30f}, {0, 0, 0, 0.30f}}},
                "dark");
}

TEST(Theme, SelectionFillFollowsTheSet) {
  // The flag given to selection matches the one that chose the set: false yields selected, true
  // yields selected_strong.
  EXPECT_EQ(theme(false).selection(false), theme(false).selected);
  EXPECT_EQ(theme(true).selection(true), theme(true).selected_strong);
}

}  // namespace
}  // namespace vorn::tok
