#pragma once
// An ALSA playback device for interleaved signed 16-bit samples at 48 kHz: the one
// VORN_AUDIO_DEVICE names, else "default". The device paces the writes.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

typedef struct _snd_pcm snd_pcm_t;

namespace vorn::video::system_media {

class AlsaOut {
 public:
  // None when the device can't be opened for `channels` channels.
  static std::unique_ptr<AlsaOut> open(uint32_t channels);
  ~AlsaOut();
  AlsaOut(const AlsaOut&) = delete;
  AlsaOut& operator=(const AlsaOut&) = delete;

  // Writes every frame while `running` holds; recovers from underruns.
  void write(const int16_t* samples, size_t frames, const std::atomic<bool>& running);
  void drop();   // forgets what is queued: playback jumps
  void drain();  // lets what is queued play out

 private:
  AlsaOut(snd_pcm_t* pcm, uint32_t channels) : pcm_(pcm), channels_(channels) {}
  snd_pcm_t* pcm_;
  uint32_t channels_;
};

}  // namespace vorn::video::system_media
