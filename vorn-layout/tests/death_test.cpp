/*
 * Runs each broken precondition in a child process through EXPECT_DEATH and matches the text it
 * prints on stderr before dying. The cases share nothing: each lambda captures nothing, so it
 * converts to a plain function pointer, and builds its own state.
 */
#include <gtest/gtest.h>

#include "vorn-layout/src/store.h"
#include "vorn-layout/tests/tree_fixture.h"

namespace vorn_layout {
namespace {

TEST(LayoutBridgeDeathTest, BrokenInvariantsStopWithFixedMessages) {
  struct Case {
    const char* message;
    void (*run)();
  } cases[] = {
      {"eq_cold needs at least one cold style", [] { style::CompactStyle().eq_cold(style::CompactStyle()); }},
      {"layout slot id out of range", [] { store::LayoutStore::new_store().slot(3); }},
      {"rekey would evict a slot visited in this flatten", [] {
         store::LayoutStore st = store::LayoutStore::new_store();
         // Slots are listed by node in preorder, so f.slot[1] belongs to key 2 and f.slot[2] to
         // key 3.
         testing::TNode root{.key = 1, .kids = {testing::TNode{.key = 2}, testing::TNode{.key = 3}}};
         testing::Flat f = testing::flatten(st, root);
         st.begin_flatten();
         // Key 2's slot is visited first; moving the slot of key 3 onto key 2 would free it.
         st.reuse_slot(f.slot[1], 1);
         store::RekeyItem item{3, f.slot[2]};
         uint64_t new_key = 2;
         st.rekey_and_reuse_batch({&item, 1}, {&new_key, 1}, 2);
       }},
  };
  for (const Case& c : cases) EXPECT_DEATH(c.run(), c.message) << c.message;
}

}  // namespace
}  // namespace vorn_layout
