#pragma once
// A window's runtime as a window host builds it, and the same for a run that has no window.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "vorn/src/app/builder/app.h"
#include "vorn/src/text/clipboard/memory.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::tooling {

// The window's runtime as a window host builds it: its text system from the declared fonts,
// the model and view, poll and key handler, the declared title, the live waker and the setup.
template <class M>
std::unique_ptr<runtime::ModelRuntime<M>> runtime_for(const app::AppSpec<M>& spec, M model, bool dark,
                                                      app::Waker waker, float width, float height, float scale) {
  std::vector<sys::font_collection::FontBytes> fonts;
  for (auto blob : spec.fonts) fonts.push_back(sys::font_collection::font_bytes(std::vector<uint8_t>(blob.begin(), blob.end())));
  auto text = std::make_unique<text::TextSystem>(text::TextSystem::for_window(std::move(fonts), {spec.sans, spec.mono}));
  auto rt = runtime::ModelRuntime<M>::with_text(std::move(model), spec.view, dark, std::move(text), width, height, scale);
  if (spec.poll) {
    rt->app.poll = [poll = spec.poll](states::States& s, el::tx::Tx& tx, double t) { return poll(s.get<M>(), tx, t); };
  }
  if (spec.on_key) {
    rt->app.on_key = [on_key = spec.on_key](states::States& s, const edit::keys::KeyEvent& key, el::tx::Tx& tx) {
      return on_key(s.get<M>(), key, tx);
    };
  }
  rt->window.title.start(spec.title);
  rt->set_live_waker([waker] {
    if (waker && *waker) (*waker)();
  });
  if (spec.setup) spec.setup(rt->model, std::move(waker));
  return rt;
}

// A runtime for a run without a window: nothing outside it can ask for a frame, so its waker
// does nothing, and it never reaches the user's clipboard: it gets one of its own.
template <class M>
std::unique_ptr<runtime::ModelRuntime<M>> windowless_runtime_for(const app::AppSpec<M>& spec, M model, bool dark,
                                                                 float width, float height, float scale) {
  auto idle = std::make_shared<const std::function<void()>>([] {});
  auto rt = runtime_for(spec, std::move(model), dark, std::move(idle), width, height, scale);
  rt->platform.memory_clipboard = std::make_shared<clipboard::MemoryClipboard>();
  return rt;
}

}  // namespace vorn::tooling
