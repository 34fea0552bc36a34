// Key releases: bookkeeping of held keys, the order in which the press's and the focus's
// branches hear a release, compositions, and what the log shows of a secure input's release.
#include <gtest/gtest.h>

#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using edit::keys::KeyEvent;
using test::DispatchWindow;
namespace key = edit::keys::key;

// root > form > {a, b}; every node records releases as "up NAME" and answers `take` for `taker`.
struct Releases {
  DispatchWindow w;
  // Members are initialised in the order they are declared, so the window exists before the first
  // add, and a parent's index is known before its children use it.
  size_t root = w.add("root"), form = w.add("root/form", root), a = w.add("root/form/a", form),
         b = w.add("root/form/b", form);
  // With the default empty `taker` no name matches, so every handler answers false and the release
  // travels through the whole chain.
  Releases(const std::string& taker = "") {
    for (const size_t i : {root, form, a, b}) {
      const std::string name = *w.rt->tree.nodes[i].key;
      w.focus(i).focusable = true;
      w.focus(i).on_key_up = w.key_recorder("up " + name, name == taker);
    }
    w.rt->keys.has_key_up_handlers = true;
  }
  // This calls the routing directly, without the queueing step that key_up goes through.
  bool release(const KeyEvent& e) {
    el::tx::Tx tx = w.rt->transaction();
    return w.rt->route_key_up(e, tx);
  }
};

TEST(KeyUp, APressBranchHearsItsReleaseBeforeTheNewFocusChain) {
  Releases r;
  r.w.rt->focus.path = "root/form/a";
  r.w.rt->note_key_down(false);
  r.w.rt->focus.path = "root/form/b";  // the press moved focus
  EXPECT_FALSE(r.release(KeyEvent{key::Enter{}}));
  // "form" and "root" are ancestors of both inputs yet are heard once, after "b": the press's
  // branch adds only "up a" ahead of the new focus chain.
  EXPECT_EQ(r.w.model().calls, (std::vector<std::string>{"up a", "up b", "up form", "up root"}));
}

TEST(KeyUp, TheLastHeldKeyForgetsThePressFocus) {
  Releases r;
  r.w.rt->focus.path = "root/form/a";
  r.w.rt->note_key_down(false);
  r.w.rt->note_key_down(false);
  // The count of held keys goes 1, 2 and stays 2 here. The first release lowers it to 1 and keeps
  // the remembered path, the second reaches 0 and clears it.
  r.w.rt->note_key_down(true);  // a repeat is no new press
  r.release(KeyEvent::text("x"));
  EXPECT_EQ(r.w.rt->keys.key_down_focus, "root/form/a");
  r.release(KeyEvent::text("y"));
  EXPECT_EQ(r.w.rt->keys.keys_down, 0u);
  EXPECT_EQ(r.w.rt->keys.key_down_focus, std::nullopt);
}

TEST(KeyUp, ReleasesDroppedForWantOfHandlersAreStillCounted) {
  DispatchWindow w;
  w.add("root");
  w.rt->focus.path = "root";
  for (int i = 0; i < 3; ++i) {
    w.rt->note_key_down(false);
    w.rt->key_up(KeyEvent::text("x"));
  }
  EXPECT_TRUE(w.rt->frame_input.actions.empty()) << "no element handles releases: nothing queued";
  EXPECT_EQ(w.rt->keys.keys_down, 0u);
  EXPECT_EQ(w.rt->keys.key_down_focus, std::nullopt);
}

TEST(KeyUp, KeysPressedWhileComposingReleaseUnseen) {
  Releases r;
  const size_t field = r.w.add("root/form/field", r.form);
  r.w.input(field);
  r.w.rt->focus.path = "root/form/field";
  r.w.model().doc.preedit = edit::Preedit{SecretBuffer("ni"), std::nullopt};
  // The press is noted while the preedit is open, and that is what decides the fate of its
  // release; clearing the preedit afterwards does not make the release heard.
  r.w.rt->note_key_down(false);
  r.w.model().doc.preedit.reset();  // committed before the release
  EXPECT_FALSE(r.release(KeyEvent::text("n")));
  EXPECT_TRUE(r.w.model().calls.empty());
  r.w.rt->note_key_down(false);
  r.release(KeyEvent::text("m"));
  EXPECT_FALSE(r.w.model().calls.empty()) << "a press outside the composition is heard";
}

TEST(KeyUp, TheLogHidesASecureInputsRelease) {
  for (const bool secure : {false, true}) {
    // "form" takes the release, so the route returns true and the log has a line for it.
    Releases r("form");
    const size_t field = r.w.add("root/form/pin", r.form);
    r.w.input(field).flags[0] = secure;
    r.w.rt->focus.path = "root/form/pin";
    r.w.rt->note_key_down(false);
    EXPECT_TRUE(r.release(KeyEvent::text("7")));
    // An ordinary input's line gives the kind and the length, one byte for "7"; a secure one's
    // gives neither.
    EXPECT_EQ(r.w.rt->tracing.log.back(), secure ? "key-up [redacted]" : "key-up Text(<1 bytes>)");
  }
}

TEST(KeyUp, OnTheModalItselfItsDescendantsHearTheLatestFirst) {
  Releases r;
  const size_t sheet = r.w.add("root/sheet", r.root);
  r.w.handlers(sheet).modal = el::ModalSpec{r.w.recorder("dismiss")};
  for (const char* name : {"x", "y"}) {
    const size_t i = r.w.add(std::string("root/sheet/") + name, sheet);
    r.w.focus(i).on_key_up = r.w.key_recorder(std::string("up ") + name, false);
  }
  // The modal was set by hand after the nodes were added, so the index is refreshed before the
  // release is routed.
  r.w.rt->refresh_modal_index();
  r.w.rt->focus.path = "root/sheet";
  r.release(KeyEvent{key::Escape{}});
  // "root" has a recorder too but stays silent, because the release does not leave the modal. "y"
  // was added after "x" and is heard before it.
  EXPECT_EQ(r.w.model().calls, (std::vector<std::string>{"up y", "up x"}));
}

}  // namespace
}  // namespace vorn::runtime
