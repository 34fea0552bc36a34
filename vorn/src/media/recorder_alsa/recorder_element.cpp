/*
 * Sends an element's start and stop to the simulated recorder when its declaration has a signal,
 * else to the microphone; the declaration doesn't change, so both take the same route.
 */
#include "vorn/src/media/recorder_alsa/recorder_element.h"

#include "vorn/src/media/recorder_alsa/microphone.h"
#include "vorn/src/media/video/video.h"

namespace vorn::recorder {

void Element::start() const {
  if (!declaration_.signal) return alsa::start(shared_, declaration_.path);
  FakeSession session;
  session.signal = *declaration_.signal;
  session.limit = declaration_.limit;
  session.path = declaration_.path;
  // Without real playback the session follows the virtual clock.
  start_simulated(shared_, std::move(session), !video::playback_enabled());
}

std::expected<double, std::string> Element::stop() const {
  return declaration_.signal ? stop_simulated(shared_) : alsa::stop(shared_);
}

}  // namespace vorn::recorder
