// The framework's own update closures: a menu pick acts only on the menu it was made against and
// only while the record lives; a shortcut handler sees its text in the transaction, which is
// cleared afterwards.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/src/app/builder/framework_updates.h"

namespace vorn::app {
namespace {

// Tests the closures that menu_pick and shortcut_fired return. The run helper calls a closure with
// a transaction of its own and records the result, either directly or from inside a drain of the
// shared queue. Both kinds of closure return true even when they find nothing to do, so the tests
// tell a run action from a skipped one by the names collected in the model.
struct Model {
  std::vector<std::string> seen;
};

struct Ran {
  bool changed = false;
  std::optional<std::string> text_after;  // the transaction's shortcut text once the update returned
};

Ran run(Update<Model>& update, Model& model) {
  el::tx::Tx tx;
  Ran out;
  out.changed = update(model, tx);
  // The text is copied out here because the transaction ends with this function.
  out.text_after = tx.shortcut_text;
  return out;
}

native_menu::MenuItem<Model> item(std::string id) {
  // The action records its own id, which also serves as the title, so seen names the items that
  // ran, in order.
  return {id, id, [id](Model& m, el::tx::Tx&) { m.seen.push_back(id); }};
}

std::shared_ptr<Shared<Model>> with_menu(bool attached) {
  auto shared = std::make_shared<Shared<Model>>();
  shared->with_menu([&](native_menu::State<Model>& menu) {
    menu.add(item("new"));
    menu.add(item("settings"));
    menu.attached = attached;
  });
  return shared;
}

uint64_t generation(Shared<Model>& shared) {
  return shared.with_menu([](native_menu::State<Model>& menu) { return menu.generation; });
}

TEST(MenuPick, RunsTheItemOnlyForTheCurrentInstalledMenu) {
  struct Case {
    const char* name;
    bool attached;
    const char* id;
    bool rebuilt_after_pick;
    std::vector<std::string> seen;
  };
  // In the rebuilt and unattached cases "settings" is still in the menu, so the empty result comes
  // from the generation or the attached flag, not from a failed lookup.
  const Case cases[] = {
      {"current menu", true, "settings", false, {"settings"}},
      {"menu rebuilt since the pick", true, "settings", true, {}},
      {"no runtime attached", false, "settings", false, {}},
      {"unknown item", true, "quit", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shared = with_menu(c.attached);
    Update<Model> pick = menu_pick<Model>(shared, c.id, generation(*shared));
    if (c.rebuilt_after_pick) {
      // Adding an item moves the generation on, so the number the pick holds no longer matches.
      shared->with_menu([](native_menu::State<Model>& menu) { menu.add(item("help")); });
    }
    Model model;
    EXPECT_TRUE(run(pick, model).changed);  // a pick always asks for a rebuild
    EXPECT_EQ(model.seen, c.seen);
  }
}

TEST(MenuPick, DoesNothingOnceTheRecordIsGone) {
  auto shared = with_menu(true);
  Update<Model> pick = menu_pick<Model>(shared, "new", generation(*shared));
  // This drops the last owner: the pick must hold the record weakly, or the action would still
  // run.
  shared.reset();
  Model model;
  EXPECT_TRUE(run(pick, model).changed);
  EXPECT_TRUE(model.seen.empty());
}

TEST(MenuPick, TheActionMayChangeTheMenuWithoutDeadlock) {
  auto shared = with_menu(true);
  // The action is stored inside the record, so a strong pointer in its capture would form a cycle
  // and keep the record alive for good.
  std::weak_ptr<Shared<Model>> weak = shared;
  shared->with_menu([&](native_menu::State<Model>& menu) {
    menu.add({"rebuild", "Rebuild", [weak](Model& m, el::tx::Tx&) {
                weak.lock()->with_menu([](native_menu::State<Model>& inner) { inner.add(item("more")); });
                m.seen.push_back("rebuild");
              }});
  });
  // The generation is read after "rebuild" was added; an earlier number would make the pick stale
  // and skip the action.
  Update<Model> pick = menu_pick<Model>(shared, "rebuild", generation(*shared));
  Model model;
  run(pick, model);
  EXPECT_EQ(model.seen, (std::vector<std::string>{"rebuild"}));
}

TEST(ShortcutFired, TheHandlerSeesTheTextWhichIsClearedAfterwards) {
  auto shared = std::make_shared<Shared<Model>>();
  AppHandle<Model> handle(shared);
  Shared<Model>* record = shared.get();  // a plain pointer: the hub must not own its record
  shared->shortcuts.add(7, [record](Model& m, el::tx::Tx& tx) {
    m.seen.push_back(tx.shortcut_text.value_or("<none>"));
    record->shortcuts.add(8, {});  // the hub is not locked while the handler runs
  });
  handle.update_if(shortcut_fired<Model>(handle.weak(), 7, "selected words"));
  handle.update_if(shortcut_fired<Model>(handle.weak(), 7, std::nullopt));
  // No handler has id 9, so this adds nothing to seen yet still returns true: three results, two
  // entries.
  handle.update_if(shortcut_fired<Model>(handle.weak(), 9, "unregistered"));
  Model model;
  std::vector<Ran> ran;
  shared->drain([&](Update<Model>& update) {
    ran.push_back(run(update, model));
    return ran.back().changed;
  });
  EXPECT_EQ(model.seen, (std::vector<std::string>{"selected words", "<none>"}));
  ASSERT_EQ(ran.size(), 3u);
  for (const Ran& r : ran) {
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.text_after, std::nullopt);
  }
}

TEST(ShortcutFired, DoesNothingOnceTheRecordIsGone) {
  auto shared = std::make_shared<Shared<Model>>();
  shared->shortcuts.add(1, [](Model& m, el::tx::Tx&) { m.seen.push_back("fired"); });
  Update<Model> fired = shortcut_fired<Model>(shared, 1, "text");
  shared.reset();
  Model model;
  EXPECT_TRUE(run(fired, model).changed);
  EXPECT_TRUE(model.seen.empty());
}

}  // namespace
}  // namespace vorn::app
