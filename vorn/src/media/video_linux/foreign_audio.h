#pragma once
// Audio this system's player does not take as it comes (Vorbis or Opus in Ogg, Matroska or
// WebM): the source is fetched and decoded once into a WAV file that plays in its place. Each
// element keeps one cell with the outcome, shared with whoever plays the file.
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "sys/media/media.h"
#include "vorn/src/media/video_linux/fetch_media.h"
#include "vorn/src/media/video_linux/foreign_wav.h"

namespace vorn::video::system_media {

// Whether an element's source is foreign audio by its extension: an audio-only element whose
// source ends in .ogg, .oga, .mka, .mkv, .opus or .webm (in any case).
bool foreign_audio(const media::Source& source, bool audio);

// The data held nothing to decode; the player's own error stands.
struct NoDecodableAudio {};
using ForeignOutcome = std::variant<std::string, NoDecodableAudio, foreign::Wav>;

// Fetches (a URL, with the source's header fields) or reads (a path) the whole source and
// decodes it. Strict: every failure is the outcome's text ("can't read {}: {}", "HTTP {}", the
// fetch's and the decoder's texts). Lenient, for a source the player could not read: a failed
// fetch or read, or data that is neither Ogg nor Matroska/WebM, is no decodable audio.
ForeignOutcome decode_foreign(const media::Source& source, bool lenient, const FetchLimits& limits = {});

// The once-computed outcome of one element; the WAV file goes with the last holder of the cell.
class ForeignAudioCell {
 public:
  // The outcome, computed by the first caller; concurrent callers wait for that one computation.
  template <class Compute>
  const ForeignOutcome& get(Compute&& compute) {
    std::lock_guard lock(mutex_);
    if (!value_) value_.emplace(compute());
    return *value_;
  }
  // The decoded file's path, once there is one.
  std::optional<std::string> wav_path() const;

 private:
  mutable std::mutex mutex_;
  std::optional<ForeignOutcome> value_;
};

}  // namespace vorn::video::system_media
