// The focused input's fresh layout: the edit's text as shown now, not the node's committed text.
#include <gtest/gtest.h>

#include "sys/paragraph/layout.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

using testing::Window;

TEST(FocusedLayout, LaysOutTheEditAsItShowsNow) {
  struct Case {
    const char* name;
    const char* focus;       // key path given focus, if any
    bool secure;
    const char* typed;       // the edit's text after the commit, the node still showing "Ad"
    const char* want;        // the layout's text; null: no layout
  };
  for (const Case& c : std::vector<Case>{{"no focus", nullptr, false, "Ada", nullptr},
                                         {"focus on an element that takes no text", "root/plain", false, "Ada", nullptr},
                                         {"the key just typed is laid out", "root/field", false, "Ada", "Ada"},
                                         {"a secret stays concealed", "root/field", true, "Ada", "\u2022\u2022\u2022"}}) {
    SCOPED_TRACE(c.name);
    Window w;
    edit::TextEdit doc("Ad");
    doc.focused = true;
    if (c.secure) doc.set_secure(true);
    *w.view = [&](cx::Cx&) {
      std::vector<el::El> kids;
      kids.push_back(el::group().key("plain").w(40).h(20).focusable(true));
      kids.push_back(el::text_input(doc, testing::font()).key("field").w(200).h(30).padding(4));
      return el::group().key("root").children(std::move(kids));
    };
    w.rt->commit(w.rt->transaction());
    for (auto& n : w.rt->tree.nodes)
      if (n.input) n.input->edit.insert(c.typed + 2);  // the edit moved on; the node text did not
    w.rt->focus.path = c.focus ? std::optional<std::string>(c.focus) : std::nullopt;
    const auto layout = w.rt->focused_layout();
    if (!c.want) {
      EXPECT_FALSE(layout);
      continue;
    }
    ASSERT_TRUE(layout);
    const auto shown = w.rt->tree.nodes[*w.rt->node("root/field")].input->edit.display();
    EXPECT_EQ(layout->text(), shown.text.view());
    if (!c.secure) {
      EXPECT_EQ(layout->text(), c.want);
    }
    else EXPECT_EQ(layout->text().find('A'), std::string::npos) << "no clear character is laid out";
  }
}

}  // namespace
}  // namespace vorn::runtime
