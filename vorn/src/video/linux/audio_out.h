#pragma once
// Sound of a playing audio element in a window: a thread ("vorn-audio") decodes the source and
// writes it to the ALSA device VORN_AUDIO_DEVICE names (else "default"); the device paces it,
// and the element's time follows the samples written. The thread follows the element's
// controls (play, pause, seek, loop, mute) and ends with the element.
#include <atomic>
#include <memory>
#include <thread>

#include "sys/media/media.h"
#include "vorn/src/video/video.h"

namespace vorn::video::system_media {

class AudioOut {
 public:
  // Plays `source`: the element's own, or the WAV file its foreign audio was decoded into.
  AudioOut(std::weak_ptr<Shared> element, media::Source source);
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

 private:
  // The thread owns what it uses: the element may go (and this with it) on the thread itself.
  static void run(std::weak_ptr<Shared> element, media::Source source, std::shared_ptr<std::atomic<bool>> running);
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(true);
  std::thread thread_;
};

}  // namespace vorn::video::system_media
