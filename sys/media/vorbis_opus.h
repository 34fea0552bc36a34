#pragma once
// The first Vorbis or Opus track of a whole file held in memory (Ogg, Matroska or WebM,
// recognised by its content), decoded to interleaved float samples. Nothing in the data may make
// the demuxer open another resource: no protocol is allowed. A damaged file is an error text,
// never a crash; malformed packets are skipped.
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace media {

// The decoded track as it stands when a packet's samples are handed out.
struct VorbisOpusTrack {
  bool opus = false;
  uint32_t channels = 0;
  uint32_t rate = 0;
  float opus_gain = 1;  // Opus: the header's output gain as a linear factor; the samples are not yet scaled by it
};

// Takes one packet's samples (whole frames, interleaved); an error stops the decode with that text.
using VorbisOpusSink =
    std::function<std::expected<void, std::string>(const VorbisOpusTrack& track, std::span<const float> samples)>;

// The track after its last packet, and how many of the samples handed out belong to it: Ogg ends an
// Opus stream to the sample, which may fall inside the last packet, so fewer may be kept.
struct VorbisOpusEnd {
  VorbisOpusTrack track;
  uint64_t kept_samples = 0;
};

// Decodes `bytes` into `sink`, Opus without its pre-skip. Errors: "can't decode this audio: {}",
// "no Vorbis or Opus audio track", "Opus ..." texts, "no audio decoded", or the sink's own.
std::expected<VorbisOpusEnd, std::string> decode_vorbis_or_opus(std::vector<uint8_t> bytes,
                                                                 const VorbisOpusSink& sink);

}  // namespace media
