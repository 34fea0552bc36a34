#include "vorn/src/media/video_linux/posters.h"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "base/src/fatal.h"
#include "vorn/src/services/platform/main_queue.h"
#include "vorn/src/media/video_linux/audio_drive.h"
#include "vorn/src/media/video_linux/native.h"
#include "vorn/src/media/video_linux/open_media.h"
#include "vorn/src/media/video_linux/system_platform.h"

namespace vorn::video::system_media {

namespace {

constexpr uint32_t POSTER_SIDE = 1920;  // posters fit a square of this side

// The worker owns what it uses; it never takes the element's locks. It ends when no request is
// left or the element is gone.
void run_poster_worker(std::shared_ptr<Posters> posters, std::weak_ptr<Shared> weak, media::Source source,
                       bool audio, std::shared_ptr<ForeignAudioCell> wav) {
  pthread_setname_np(pthread_self(), "vorn-media-post");  // "vorn-media-poster" cut to a thread name's 15
  std::unique_ptr<media::Reader> reader;
  std::optional<Meta> meta;  // once the source is open
  while (true) {
    double t;
    {
      std::lock_guard lock(posters->mutex);
      if (!posters->want || weak.expired()) {
        posters->busy = false;
        return;
      }
      t = *posters->want;
      posters->want.reset();
    }
    PosterResult result;
    if (!meta) {  // a failed open is tried again by the next request
      auto opened = open_media(source, audio, *wav);
      if (opened) {
        meta = opened->meta;
        reader = std::move(opened->reader);
      } else {
        result.error = std::move(opened.error());
      }
    }
    if (meta) {
      result.meta = *meta;
      if (!audio) {
        const double at = frame_decode_time(frame_index(t, meta->frame, meta->duration), meta->frame, meta->duration);
        auto picture = reader->picture_at(at, POSTER_SIDE);
        if (picture) result.frame = byte_frame(std::move(*picture));
        else result.error = std::move(picture.error());
      }
    }
    {
      std::lock_guard lock(posters->mutex);
      posters->result = std::move(result);  // an unread older one is dropped
    }
    auto element = weak.lock();
    if (!element) {
      std::lock_guard lock(posters->mutex);
      posters->busy = false;
      return;
    }
    if (audio) {
      platform::main_queue::on_main([weak] {
        if (auto e = weak.lock()) drive_audio(*e);
      });
    } else {
      element->wake_windows();  // the next pull takes the poster
    }
  }
}

}  // namespace

void request_poster(Shared& element, Native& native, double t) {
  native.poster_requested = true;
  std::lock_guard lock(native.posters->mutex);
  native.posters->want = t;
  if (native.posters->busy) return;
  native.posters->busy = true;
  try {
    std::thread(run_poster_worker, native.posters, element.weak_from_this(), source_of(element), element.audio,
                native.wav)
        .detach();
  } catch (const std::system_error&) {
    fatal("spawn media poster worker");
  }
}

void take_poster(Native& native, Control& control, const native_surface::NativeSurface* surface) {
  std::optional<PosterResult> result;
  {
    std::lock_guard lock(native.posters->mutex);
    result.swap(native.posters->result);
  }
  if (!result) return;
  if (result->error) {
    Control::fail(control, std::move(*result->error));
    return;
  }
  if (!control.meta && !control.error) control.learn(result->meta);
  // A poster that arrives once the element plays is not shown: the playing frames are.
  if (!surface || !result->frame || !native.poster_wanted) return;
  ++control.frames;
  if (auto pushed = surface->push_bytes(std::move(*result->frame), control.frames); !pushed) {
    Control::fail(control, std::move(pushed.error()));
    return;
  }
  control.decoded.reset();  // the picture shown is the poster's, whatever was decoded before
}

}  // namespace vorn::video::system_media
