/*
 * Runs one thread per object that repeats a short turn: take a strong reference to the element,
 * copy its controls, then decode a block and write it to the device. Reader and device are opened
 * on the first turn. Controls are touched only under control_mutex, and decoding and writing
 * happen outside it. The loop ends when the flag is cleared, the element is gone or an error is
 * set.
 */
#include "vorn/src/video/linux/audio_out.h"

#include <pthread.h>

#include <chrono>

#include "sys/media/media.h"
#include "vorn/src/video/linux/alsa_out.h"

namespace vorn::video::system_media {

namespace {

constexpr size_t BLOCK = media::AudioReader::RATE / 100;  // 10 ms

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
  // The thread's own strong reference can be the last one, so this destructor may run on that
  // thread, where a join would wait for itself. After detaching, the thread still reads the flag
  // through its own shared copy.
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }
}

void AudioOut::run(std::weak_ptr<Shared> element_, media::Source source, std::shared_ptr<std::atomic<bool>> running_) {
  pthread_setname_np(pthread_self(), "vorn-audio");
  std::unique_ptr<media::AudioReader> reader;
  std::unique_ptr<AlsaOut> device;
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
      device = AlsaOut::open(reader->channels());
      if (!device) {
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
      // Taken and cleared under one lock, so a seek requested later stays for the next turn.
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
      device->drop();
      position = *seek;
    }
    if (!playing) {
      // Released before the sleep so that a paused thread does not keep the element alive
      // meanwhile.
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
        // Looping rewinds through an ordinary seek to 0, unless another seek is already waiting.
        if (looping && !c.seek) {
          c.seek = 0.0;
        } else if (!looping) {
          if (c.duration) c.time = *c.duration;
          c.playing = false;
          c.ended = true;
        }
        ++c.generation;
      }
      if (!looping) device->drain();
      element->settle(true);
      continue;
    }
    // Silence is still written, so time goes on while muted.
    if (muted) std::fill(block->begin(), block->end(), int16_t(0));
    // With two channels, 960 samples are 480 frames.
    const size_t frames = block->size() / reader->channels();
    device->write(block->data(), frames, *running_);
    position += double(frames) / media::AudioReader::RATE;
    {
      std::lock_guard lock(element->control_mutex);
      // A seek made during the write keeps its time from being overwritten.
      if (!element->control.seek) element->control.time = position;
    }
  }
}

}  // namespace vorn::video::system_media
