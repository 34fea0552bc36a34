#pragma once
// Opening an element's source on this system: its metadata and, for a video, the reader that
// decodes its pictures. Foreign audio plays from the WAV file its cell holds: decoded at once
// when the extension says so, or tried leniently when the source opens without audio.
#include <expected>
#include <memory>
#include <string>

#include "sys/media/media.h"
#include "vorn/src/media/video_linux/foreign_audio.h"
#include "vorn/src/media/video/video.h"

namespace vorn::video::system_media {

struct OpenedMedia {
  std::unique_ptr<media::Reader> reader;  // a video's; none for audio
  Meta meta;
};

// An audio source the readers open as it is: its metadata, or the readers' text or this one.
inline constexpr const char* NO_AUDIO_TRACK = "no playable audio track (unreachable, or a format this system can't read)";
std::expected<Meta, std::string> audio_meta(const media::Source& source);

// Errors: the readers' texts, "no playable audio track (unreachable, or a format this system
// can't read)", "no playable video track", "no Ogg or WebM audio" and the foreign decode's texts.
std::expected<OpenedMedia, std::string> open_media(const media::Source& source, bool audio, ForeignAudioCell& wav);

// A decoded picture as the byte frame a surface takes.
native_surface::ByteFrame byte_frame(media::Picture&& picture);

}  // namespace vorn::video::system_media
