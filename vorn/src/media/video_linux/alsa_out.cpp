/*
 * Opens an ALSA device in blocking mode and feeds it samples, so a write waits until there is
 * room.
 */
#include "vorn/src/media/video_linux/alsa_out.h"

#include <alsa/asoundlib.h>

#include <cstdlib>

#include "sys/media/media.h"

namespace vorn::video::system_media {

namespace {
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

std::unique_ptr<AlsaOut> AlsaOut::open(uint32_t channels) {
  snd_lib_error_set_handler(quiet_alsa);
  const char* name = std::getenv("VORN_AUDIO_DEVICE");
  snd_pcm_t* pcm = nullptr;
  // An empty variable counts as unset.
  if (snd_pcm_open(&pcm, name && *name ? name : "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
  // The last two arguments allow ALSA to resample and ask for 0.1 s of latency.
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, channels,
                         media::AudioReader::RATE, 1, 100000) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::unique_ptr<AlsaOut>(new AlsaOut(pcm, channels));
}

AlsaOut::~AlsaOut() { snd_pcm_close(pcm_); }

void AlsaOut::write(const int16_t* samples, size_t frames, const std::atomic<bool>& running) {
  size_t done = 0;
  while (done < frames && running) {
    // The offset counts samples, not frames: 100 stereo frames done means 200 samples.
    const snd_pcm_sframes_t wrote = snd_pcm_writei(pcm_, samples + done * channels_, frames - done);
    if (wrote < 0) {
      // After a successful recovery the same position is retried; otherwise the remaining frames
      // are given up.
      if (snd_pcm_recover(pcm_, int(wrote), 1) < 0) return;
      continue;
    }
    done += size_t(wrote);
  }
}

void AlsaOut::drop() {
  snd_pcm_drop(pcm_);
  // A dropped device accepts writes again only once prepared.
  snd_pcm_prepare(pcm_);
}

void AlsaOut::drain() { snd_pcm_drain(pcm_); }

}  // namespace vorn::video::system_media
