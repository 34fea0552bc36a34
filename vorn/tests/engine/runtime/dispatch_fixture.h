#pragma once
// A window for dispatch tests: nodes added by hand (key path, parent, box, handlers) and held by
// the motion scene, a model that records what its handlers did, and the event log on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vorn-motion/src/scene/scene.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tests/engine/runtime/bare_text.h"

namespace vorn::runtime::test {

struct DispatchModel {
  std::vector<std::string> calls;
  edit::TextEdit doc;
};

struct DispatchWindow {
  std::unique_ptr<ModelRuntime<DispatchModel>> rt =
      ModelRuntime<DispatchModel>::with_text(DispatchModel(), nullptr, false, bare_text(), 400, 300, 1);

  DispatchWindow() {
    rt->app.dirty = false;
    rt->tracing.names.emplace();  // the event log is on
  }

  DispatchModel& model() { return rt->model; }

  // Adds a node at `path` under `parent` with the box (x, y, width, height), held by the scene.
  size_t add(const std::string& path, std::optional<size_t> parent = std::nullopt,
             std::array<float, 4> box = {0, 0, 100, 100}) {
    types::Node n;
    n.path = path;
    n.key = path.substr(path.rfind('/') + 1);
    n.parent = parent;
    n.id = vorn_motion::props::NodeId{rt->tree.nodes.size() + 1};
    n.layout_result = {box[0], box[1], box[0] + box[2], box[1] + box[3], box[0], box[1], box[2], box[3]};
    const size_t i = rt->tree.nodes.size();
    rt->tree.node_index[n.id] = i;
    rt->tree.node_ids[path] = n.id;
    rt->motion.scene.insert_delayed(n.id, vorn_motion::scene::NodeInsert{}, false, 0);
    rt->tree.nodes.push_back(std::move(n));
    rt->motion.scene.set_time(0);
    rt->motion.scene.frame();
    return i;
  }
  el::handler_set::Handlers& handlers(size_t i) { return rt->tree.nodes[i].handlers.deref_mut(); }
  // Makes node `i` a text input editing the model's document.
  el::InputSpec& input(size_t i) {
    el::InputSpec spec;
    spec.edit_accessor = el::make_callback<edit::TextEdit&(states::States&)>(
        [](states::States& s) -> edit::TextEdit& { return s.get<DispatchModel>().doc; });
    rt->tree.nodes[i].input = el::Owned<el::InputSpec>::make(std::move(spec));
    return *rt->tree.nodes[i].input;
  }
  // Node `i`'s focus spec, made on first use.
  el::focus::FocusSpec& focus(size_t i) {
    if (!rt->tree.nodes[i].focus) rt->tree.nodes[i].focus = Rc<el::focus::FocusSpec>::make();
    return *rt->tree.nodes[i].focus;
  }
  // A key handler that records `name` and answers `take`.
  el::focus::KeyHandler key_recorder(std::string name, bool take) {
    return el::make_callback<bool(states::States&, const edit::keys::KeyEvent&, el::tx::Tx&)>(
        [name, take](states::States& s, const edit::keys::KeyEvent&, el::tx::Tx&) {
          s.get<DispatchModel>().calls.push_back(name);
          return take;
        });
  }
  // Starts node `i`'s exit: it is leaving from now on.
  void leave(size_t i) { rt->motion.scene.remove(rt->tree.nodes[i].id); }

  // A handler that records `name` and leaves `fill`'s requests.
  el::TxHandler recorder(std::string name, std::function<void(el::tx::Tx&)> fill = {}) {
    return el::make_callback<void(states::States&, el::tx::Tx&)>([name, fill](states::States& s, el::tx::Tx& tx) {
      s.get<DispatchModel>().calls.push_back(name);
      if (fill) fill(tx);
    });
  }

  // Runs one action as the frame does, into `frame`.
  bool run(action::Action action, el::tx::Tx& frame) { return rt->run_action(std::move(action), frame); }
  bool run(action::Action action) {
    el::tx::Tx frame = rt->transaction();
    return run(std::move(action), frame);
  }
};

}  // namespace vorn::runtime::test
