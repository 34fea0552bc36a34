// Interim bodies of the services the frame turn calls before their owners land: each gives the
// answer of a window in which that service has nothing to do yet. A service that lands replaces
// its body here with its own definition.
#include "vorn/src/el/input_spec.h"
#include "vorn/src/runtime/runtime.h"

namespace vorn::runtime {

// --- keys: the stages other services own answer that they did not take the key ---
bool Runtime::route_stage_key(const edit::keys::KeyEvent& event, el::tx::Tx& tx) { return route_key(event, false, tx); }
bool Runtime::playground_key(const edit::keys::KeyEvent&, bool, el::tx::Tx&, bool&) { return false; }
bool Runtime::playground_escape(const edit::keys::KeyEvent&, el::tx::Tx&) { return false; }

// --- playground (the component playground replaces this): the model itself ---
states::States Runtime::handler_states() { return states(); }

}  // namespace vorn::runtime
