#pragma once
// Posters: a paused video in a window shows the still picture for its time, decoded on a worker
// thread so that opening a slow or remote source never holds up drawing. The same worker opens
// an audio element's source to learn its metadata. One worker per element at a time; a newer
// request replaces one the worker has not taken yet, so scrubbing decodes only where it stops.
#include <mutex>
#include <optional>
#include <string>

#include "vorn/src/services/native_surface/native_surface.h"
#include "vorn/src/media/video/video.h"

namespace vorn::video::system_media {

struct Native;

struct PosterResult {
  std::optional<std::string> error;  // the open or the decode failed
  std::optional<native_surface::ByteFrame> frame;  // a video's picture
  Meta meta;
};

// One element's requests and results, shared with its worker and guarded by `mutex`.
struct Posters {
  std::mutex mutex;
  std::optional<double> want;  // the latest request the worker has not taken
  std::optional<PosterResult> result;  // the last finished one not yet taken
  bool busy = false;  // a worker runs
};

// Asks for the poster at media time `t` (for audio: the metadata). The native lock is held.
void request_poster(Shared& element, Native& native, double t);

// Applies a finished result: an error fails the element; metadata not yet known is learnt; the
// picture goes to `surface` only while the element shows posters. The native and control
// locks are held.
void take_poster(Native& native, Control& control, const native_surface::NativeSurface* surface);

}  // namespace vorn::video::system_media
