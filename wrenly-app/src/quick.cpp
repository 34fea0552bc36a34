#include "wrenly-app/src/quick.h"

#include "wrenly-app/src/demo.h"

namespace wrenly_app::quick {

Quick Quick::scene(State state, std::optional<std::string> text, std::string app) {
  Quick card;
  card.state = std::move(state);
  if (text) card.grab = grab::Grab{std::move(*text), std::move(app), 0};
  card.account = demo::account(12);
  card.request = 0;
  card.progress = 0.5f;
  card.chinese = false;
  card.is_scene = true;
  return card;
}

Quick Quick::scene_failed() {
  Quick card = scene(state::Failed{api::Trouble::Limit}, demo::letter(demo::Letter::Draft), "Mail");
  card.account = demo::account(0);
  return card;
}

}  // namespace wrenly_app::quick
