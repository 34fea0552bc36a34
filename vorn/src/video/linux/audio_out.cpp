#include "vorn/src/video/linux/audio_out.h"

#include <alsa/asoundlib.h>
#include <pthread.h>

#include <chrono>
#include <cstdlib>

#include "sys/media/media.h"

namespace vorn::video::system_media {

namespace {

constexpr size_t BLOCK = media::AudioReader::RATE / 100;  // 10 ms

void quiet(const char*, int, const char*, int, const char*, ...) {}

void fail(Shared& element, std::string text) {
  {
    std::lock_guard lock(element.control_mutex);
    Control::fail(element.control, std::move(text));
  }
  element.settle(true);
}

}  // namespace

AudioOut::AudioOut(std::weak_ptr<Shared> element, media::Source source) {
  thread_ = std::thread(run, std::move(element), std::move(source), running_);
}

AudioOut::~AudioOut() {
  *running_ = false;
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }
}

void AudioOut::run(std::weak_ptr<Shared> element_, media::Source source, std::shared_ptr<std::atomic<bool>> running_) {
  pthread_setname_np(pthread_self(), "vorn-audio");
  std::unique_ptr<media::AudioReader> reader;
  snd_pcm_t* pcm = nullptr;
  double position = 0;  // media seconds of the next sample written
  while (*running_) {
    auto element = element_.lock();
    if (!element) break;
    if (!reader) {
      auto opened = media::AudioReader::open(source);
      if (!opened) {
        fail(*element, opened.error());
        break;
      }
      reader = std::move(*opened);
      snd_lib_error_set_handler(quiet);
      const char* name = std::getenv("VORN_AUDIO_DEVICE");
      if (snd_pcm_open(&pcm, name && *name ? name : "default", SND_PCM_STREAM_PLAYBACK, 0) < 0 ||
          snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, reader->channels(),
                             media::AudioReader::RATE, 1, 100000) < 0) {
        fail(*element, "no audio device");
        break;
      }
    }
    std::optional<double> seek;
    bool playing, muted, looping;
    {
      std::lock_guard lock(element->control_mutex);
      Control& c = element->control;
      if (c.error) break;
      seek = c.seek;
      c.seek.reset();
      playing = c.playing;
      muted = c.muted;
      looping = c.looping;
    }
    if (seek) {
      if (auto sought = reader->seek(*seek); !sought) {
        fail(*element, sought.error());
        break;
      }
      snd_pcm_drop(pcm);
      snd_pcm_prepare(pcm);
      position = *seek;
    }
    if (!playing) {
      element.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    auto block = reader->read(BLOCK);
    if (!block) {
      fail(*element, block.error());
      break;
    }
    if (block->empty()) {  // the end
      {
        std::lock_guard lock(element->control_mutex);
        Control& c = element->control;
        if (looping && !c.seek) {
          c.seek = 0.0;
        } else if (!looping) {
          if (c.duration) c.time = *c.duration;
          c.playing = false;
          c.ended = true;
        }
        ++c.generation;
      }
      if (!looping) snd_pcm_drain(pcm);
      element->settle(true);
      continue;
    }
    if (muted) std::fill(block->begin(), block->end(), int16_t(0));
    const size_t frames = block->size() / reader->channels();
    size_t done = 0;
    while (done < frames && *running_) {
      const snd_pcm_sframes_t wrote = snd_pcm_writei(pcm, block->data() + done * reader->channels(), frames - done);
      if (wrote < 0) {
        if (snd_pcm_recover(pcm, int(wrote), 1) < 0) break;
        continue;
      }
      done += size_t(wrote);
    }
    position += double(frames) / media::AudioReader::RATE;
    {
      std::lock_guard lock(element->control_mutex);
      if (!element->control.seek) element->control.time = position;
    }
  }
  if (pcm) snd_pcm_close(pcm);
}

}  // namespace vorn::video::system_media
