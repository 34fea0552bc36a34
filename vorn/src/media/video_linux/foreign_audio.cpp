/*
 * Picks out by extension the sources that need decoding, and turns one into a WAV file or into the
 * reason there is none. decode_foreign loads the whole source into memory, by fetch or from disk,
 * and hands the bytes on to foreign::Wav::decode.
 */
#include "vorn/src/media/video_linux/foreign_audio.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace vorn::video::system_media {

namespace {

std::expected<std::vector<uint8_t>, std::string> read_whole_file(const std::string& path) {
  // Cleared so that an older failure's errno isn't reported for this open.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("can't read " + path + ": " + std::strerror(errno ? errno : ENOENT));
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return std::unexpected("can't read " + path + ": " + std::strerror(errno ? errno : EIO));
  return bytes;
}

// Ogg pages begin "OggS"; Matroska and WebM begin with an EBML header.
bool ogg_or_matroska(const std::vector<uint8_t>& bytes) {
  static constexpr uint8_t EBML[4] = {0x1A, 0x45, 0xDF, 0xA3};
  return bytes.size() >= 4 && (std::memcmp(bytes.data(), "OggS", 4) == 0 || std::memcmp(bytes.data(), EBML, 4) == 0);
}

}  // namespace

bool foreign_audio(const media::Source& source, bool audio) {
  if (!audio) return false;
  const auto ext = media::extension(source);
  if (!ext) return false;
  for (const char* foreign : {"ogg", "oga", "mka", "mkv", "opus", "webm"})
    if (*ext == foreign) return true;
  return false;
}

ForeignOutcome decode_foreign(const media::Source& source, bool lenient, const FetchLimits& limits) {
  auto bytes = source.url ? fetch_media(source.text, source.headers, limits) : read_whole_file(source.text);
  if (!bytes) {
    if (lenient) return NoDecodableAudio{};
    return std::move(bytes.error());
  }
  // Leniency ends here: once the data begins like Ogg or Matroska, a failed decode is returned as
  // text in both modes.
  if (lenient && !ogg_or_matroska(*bytes)) return NoDecodableAudio{};
  auto wav = foreign::Wav::decode(std::move(*bytes));
  if (!wav) return std::move(wav.error());
  return std::move(*wav);
}

// Blocks while `get` is computing, since that holds the mutex throughout. An error text or
// NoDecodableAudio gives nullopt.
std::optional<std::string> ForeignAudioCell::wav_path() const {
  std::lock_guard lock(mutex_);
  if (!value_) return std::nullopt;
  if (const auto* wav = std::get_if<foreign::Wav>(&*value_)) return wav->path;
  return std::nullopt;
}

}  // namespace vorn::video::system_media
