#pragma once
// The platform state of one media element on this system (the element's `native`), read and
// written with the element's native lock held.
#include <memory>

#include "sys/media/media.h"
#include "vorn/src/media/video_linux/foreign_audio.h"
#include "vorn/src/media/video_linux/player.h"
#include "vorn/src/media/video_linux/posters.h"
#include "vorn/src/media/video/video.h"

namespace vorn::video::system_media {

struct Native {
  // The open reader of virtual-time decoding, kept between pictures so that frames in order
  // decode on from the last one.
  std::unique_ptr<media::Reader> reader;
  std::optional<Player> player;  // the element's playback in windows
  // Foreign audio decoded to WAV, once; shared with the poster worker, played by the player.
  std::shared_ptr<ForeignAudioCell> wav = std::make_shared<ForeignAudioCell>();
  std::shared_ptr<Posters> posters = std::make_shared<Posters>();
  bool poster_requested = false;  // a poster (or an audio probe) is on its way or was shown
  bool poster_wanted = false;     // the element shows posters: paused, with no playback running
};

// The element's state, made on first use.
Native& native_of(Shared& element);

}  // namespace vorn::video::system_media
