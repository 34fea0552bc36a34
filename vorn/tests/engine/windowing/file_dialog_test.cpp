// The file-dialog presenter of a window host: the pending dialog's JSON form, and every dialog
// answered in the next frame with the error that no dialog is shown here.
#include "vorn/src/window/file_dialog/file_dialog.h"

#include <gtest/gtest.h>

#include "vorn/src/view/el/el.h"
#include "vorn/src/services/frame_timing/clock.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::file_dialog {
namespace {

using el::tx::FileDialogKind;

// An ordered_json comparison is order-sensitive, so this pins the order of the keys as well as
// their values. The unset folder dialog still writes an empty title and filter list, but leaves
// out "directory" and "fileName" altogether.
TEST(FileDialogJson, KindTitleFiltersThenTheDirectoryAndNameWhenSet) {
  struct Case {
    runtime::frame::PendingFileDialog pending;
    const char* json;
  };
  runtime::frame::PendingFileDialog folder;
  folder.kind = FileDialogKind::Folder;
  runtime::frame::PendingFileDialog save;
  save.kind = FileDialogKind::Save;
  save.options.title = "Export";
  save.options.filters = {{"Pictures", {"png", "jpg"}}, {"Any", {}}};
  // The literal is split because a hex escape takes every hex digit after it, and "bad" is all hex
  // digits. The lone 0xff byte is not valid UTF-8, so the JSON must carry U+FFFD in its place.
  save.options.directory = "/home/a/\xff" "bad";
  save.options.file_name = "notes.png";
  const Case cases[] = {
      {folder, R"({"kind":"folder","title":"","filters":[]})"},
      {save, R"({"kind":"save","title":"Export","filters":[{"name":"Pictures","extensions":["png","jpg"]},)"
             R"({"name":"Any","extensions":[]}],"directory":"/home/a/\ufffdbad","fileName":"notes.png"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_json(c.pending), nlohmann::ordered_json::parse(c.json));
}

struct Asked {
  std::vector<std::string> answers;
};

el::El nothing(const Asked&, runtime::cx::Cx&) { return el::group(); }

// A runtime whose model asked for one dialog; each answer its callback hears is written down.
std::unique_ptr<runtime::ModelRuntime<Asked>> asking() {
  auto rt = runtime::ModelRuntime<Asked>::make(Asked{}, nothing, false, 100, 100, 1);
  rt->update_if([](Asked&, el::tx::Tx& tx) {
    el::tx::FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    // A result has three outcomes: a path, an empty value for a cancel, or an error whose message
    // is recorded. The test at the end expects the last.
    request.answer = [](states::States& s, const FileDialogResult& result, el::tx::Tx&) {
      s.get<Asked>().answers.push_back(result ? result->value_or("cancelled") : result.error().message);
    };
    tx.file_dialogs.push_back(el::tx::FileDialogCall::make(std::move(request)));
    return true;
  });
  return rt;
}

void frame(runtime::Runtime& rt, double t) {
  // Each call builds a new clock at the epoch and moves it to the absolute time t, so 0.016 lands
  // at 16 ms. The step handed over stays 0.016 whatever t is.
  vorn::frame::clock::FrameClock clock(vorn::frame::Instant{});
  clock.advance_by(rt, vorn::frame::Instant{} + std::chrono::milliseconds(int(t * 1000)), 0.016);
}

TEST(FileDialogPresenter, EveryDialogHearsInTheNextFrameThatNoneIsShownHere) {
  auto rt = asking();
  // This frame leaves the request latched in the turn, which is where present() finds it.
  frame(*rt, 0);
  ASSERT_TRUE(rt->turn.latched.file_dialog);
  int wakes = 0;
  Presenter presenter([&] { ++wakes; });
  // Presenting clears the latch and queues the error without calling the callback. The single wake
  // asks for the frame that will deliver it, since otherwise the answer could sit unheard in an
  // idle window.
  EXPECT_TRUE(presenter.present(*rt));
  EXPECT_FALSE(rt->turn.latched.file_dialog) << "the pending dialog is cleared";
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(rt->model.answers.empty()) << "the answer waits for the next frame";
  frame(*rt, 0.016);
  EXPECT_EQ(rt->model.answers, std::vector<std::string>{kNoNativeDialog});
  EXPECT_FALSE(presenter.present(*rt)) << "nothing more to answer";
}

}  // namespace
}  // namespace vorn::file_dialog
