/*
 * Demuxes a file held in memory with libavformat and decodes its first Vorbis or Opus track,
 * Vorbis through libavcodec and Opus through libopus. The demuxer must be open before a start
 * function can make the decoder, and that must succeed before packets are read. Each packet's
 * samples go to the sink at once, while the track state carries the format, the remaining pre-skip
 * and the running sample count from packet to packet. The count is needed at the end, where an Ogg
 * Opus stream may turn out shorter than what was handed out.
 */
#include "sys/media/vorbis_opus.h"

#include <opus/opus.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sys/media/open_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace media {
namespace {

constexpr int OPUS_RATE = 48000;
constexpr int OPUS_MAX_FRAMES = 5760;  // 120 ms at 48 kHz, the longest Opus packet

std::string cant_decode(const std::string& why) { return "can't decode this audio: " + why; }

// The whole file as a seekable stream for the demuxer.
struct MemoryStream {
  std::vector<uint8_t> bytes;
  size_t at = 0;

  // Copies at most what is left: with 100 bytes remaining and 65536 asked for it returns 100, and
  // the next call reports the end of the file.
  static int read(void* opaque, uint8_t* out, int size) {
    auto& m = *static_cast<MemoryStream*>(opaque);
    if (m.at >= m.bytes.size()) return AVERROR_EOF;
    const size_t n = std::min(size_t(size), m.bytes.size() - m.at);
    std::memcpy(out, m.bytes.data() + m.at, n);
    m.at += n;
    return int(n);
  }
  // AVSEEK_SIZE asks for the length and must not move the position. AVSEEK_FORCE is only a hint,
  // so it is masked off before the origin is read. The position may equal the size, where the next
  // read finds the end; anything outside fails and leaves it unchanged.
  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto& m = *static_cast<MemoryStream*>(opaque);
    const auto size = int64_t(m.bytes.size());
    if (whence & AVSEEK_SIZE) return size;
    int64_t to;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET: to = offset; break;
      case SEEK_CUR: to = int64_t(m.at) + offset; break;
      case SEEK_END: to = size + offset; break;
      default: return AVERROR(EINVAL);
    }
    if (to < 0 || to > size) return AVERROR(EINVAL);
    m.at = size_t(to);
    return to;
  }
};

// The demuxer over a memory stream, and the packets and frames of the decode.
struct MemoryDemux {
  // The I/O context keeps this member's address, so the object must stay in place once open() has
  // run.
  MemoryStream stream;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* vorbis = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  OpusDecoder* opus = nullptr;

  // The format closes while its I/O context still exists. The buffer is freed through io->buffer
  // because libavformat may have replaced the one first allocated, and avio_context_free does not
  // release it. Members still null are accepted, so this also cleans up after an open() that
  // failed halfway.
  ~MemoryDemux() {
    if (opus) opus_decoder_destroy(opus);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&vorbis);
    avformat_close_input(&format);  // a custom stream is left to its owner
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  std::expected<void, std::string> open() {
    // This level holds for the whole process, not just for this demuxer.
    av_log_set_level(AV_LOG_QUIET);  // failures come back as texts, not as library chatter
    auto* buffer = static_cast<unsigned char*>(av_malloc(65536));
    if (!buffer) return std::unexpected(cant_decode("out of memory"));
    io = avio_alloc_context(buffer, 65536, 0, &stream, &MemoryStream::read, nullptr, &MemoryStream::seek);
    format = avformat_alloc_context();
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!io || !format || !packet || !frame) {
      // Without an I/O context nothing else holds the buffer, and the destructor would not find
      // it.
      if (!io) av_free(buffer);
      return std::unexpected(cant_decode("out of memory"));
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    const int opened = avformat_open_input(&format, "", nullptr, &options);
    // Options the demuxer did not use remain in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (opened < 0) return std::unexpected(cant_decode(av_text(opened)));  // the context is freed
    return {};
  }
};

// The chosen track's decoding state beyond the demuxer's.
struct TrackState {
  VorbisOpusTrack facts;
  bool decoded_any = false;  // Vorbis: a buffer has fixed the channels and rate
  uint32_t opus_skip = 0;    // Opus: pre-skip frames still to drop
  // Kept whole while opus_skip counts down, for working out the stream's end.
  uint32_t opus_pre_skip = 0;
  // Counts single samples, not frames: a stereo frame adds two.
  uint64_t handed_out = 0;  // samples given to the sink
  std::vector<float> pcm;   // reused from packet to packet
};

// The span usually points into track.pcm, which the next packet overwrites, so a sink that needs
// the samples later must copy them.
std::expected<void, std::string> hand_out(TrackState& track, std::span<const float> samples, const VorbisOpusSink& sink) {
  track.handed_out += samples.size();
  return sink(track.facts, samples);
}

// Hands out a decoded Vorbis buffer; the stream must keep its first buffer's channels and rate.
std::expected<void, std::string> put_vorbis_frame(const AVFrame* f, TrackState& track, const VorbisOpusSink& sink) {
  const auto channels = uint32_t(std::max(f->ch_layout.nb_channels, 0));
  const auto rate = uint32_t(std::max(f->sample_rate, 0));
  if (track.decoded_any && (channels != track.facts.channels || rate != track.facts.rate))
    return std::unexpected(cant_decode("the stream changes channels or rate"));
  // The first buffer settles the format, replacing the rate taken from the container.
  track.decoded_any = true;
  track.facts.channels = channels;
  track.facts.rate = rate;
  const auto format = AVSampleFormat(f->format);
  if (format != AV_SAMPLE_FMT_FLTP && format != AV_SAMPLE_FMT_FLT)
    return std::unexpected(cant_decode("unexpected sample format"));
  const size_t frames = size_t(std::max(f->nb_samples, 0));
  track.pcm.resize(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < channels; ++c) {
      // Planar data has one plane per channel, packed data is already interleaved in plane 0. In
      // stereo, frame 3 of channel 1 lands at 3 * 2 + 1 = 7.
      track.pcm[i * channels + c] = format == AV_SAMPLE_FMT_FLTP
                                        ? reinterpret_cast<const float*>(f->extended_data[c])[i]
                                        : reinterpret_cast<const float*>(f->extended_data[0])[i * channels + c];
    }
  return hand_out(track, track.pcm, sink);
}

// Sends one packet (none: the end) to the Vorbis decoder and hands out what comes out. Malformed
// packets are skipped.
std::expected<void, std::string> decode_vorbis(MemoryDemux& d, const AVPacket* packet, TrackState& track,
                                               const VorbisOpusSink& sink) {
  // A null packet switches the decoder to draining. Each call reads frames until the decoder has
  // no more, so the next packet finds room; an EAGAIN here would count as a failure.
  const int sent = avcodec_send_packet(d.vorbis, packet);
  if (sent == AVERROR_INVALIDDATA) return {};
  if (sent < 0 && sent != AVERROR_EOF) return std::unexpected(cant_decode(av_text(sent)));
  while (true) {
    const int got = avcodec_receive_frame(d.vorbis, d.frame);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
    if (got == AVERROR_INVALIDDATA) continue;
    if (got < 0) return std::unexpected(cant_decode(av_text(got)));
    auto put = put_vorbis_frame(d.frame, track, sink);
    // The samples are already copied into track.pcm, so the frame can be released before the
    // sink's result is looked at.
    av_frame_unref(d.frame);
    if (!put) return put;
  }
}

// Decodes one Opus packet and hands out its frames after the pre-skip. Corrupted packets give
// nothing.
std::expected<void, std::string> decode_opus(MemoryDemux& d, const AVPacket* packet, TrackState& track,
                                             const VorbisOpusSink& sink) {
  // The buffer was sized in start_opus for the longest packet; the result counts frames per
  // channel.
  const int frames = opus_decode_float(d.opus, packet->data, packet->size, track.pcm.data(), OPUS_MAX_FRAMES, 0);
  if (frames == OPUS_INVALID_PACKET) return {};
  if (frames < 0) return std::unexpected(std::string("Opus: ") + opus_strerror(frames));
  // The pre-skip can span packets: 3000 frames against packets of 960 drop 960, 960, 960 and then
  // 120. A packet that falls wholly inside it reaches the sink as an empty span.
  const uint32_t dropped = std::min(track.opus_skip, uint32_t(frames));
  track.opus_skip -= dropped;
  const size_t first = size_t(dropped) * track.facts.channels, end = size_t(frames) * track.facts.channels;
  return hand_out(track, std::span<const float>(track.pcm).subspan(first, end - first), sink);
}

// Reads an OpusHead header into the track and makes the decoder.
std::expected<void, std::string> start_opus(MemoryDemux& d, const AVCodecParameters* par, TrackState& track) {
  const uint8_t* head = par->extradata;
  // The fields read below go up to byte 18, so 19 bytes are the least that will do.
  if (!head || par->extradata_size < 19 || std::memcmp(head, "OpusHead", 8) != 0)
    return std::unexpected("Opus track without an OpusHead header");
  const uint32_t channels = head[9];
  // Byte 18 is the channel mapping family; only family 0, plain mono or stereo, fits the
  // single-stream decoder made here.
  if ((channels != 1 && channels != 2) || head[18] != 0)
    return std::unexpected("Opus with " + std::to_string(channels) + " channels isn't supported (mono and stereo are)");
  track.facts.opus = true;
  track.facts.channels = channels;
  track.facts.rate = OPUS_RATE;
  // Little-endian, in frames at 48 kHz: bytes 0x38 0x01 give 312.
  track.opus_pre_skip = track.opus_skip = uint32_t(head[10]) | uint32_t(head[11]) << 8;
  // The cast to int16_t keeps negative gains: bytes 0x00 0xFB give -1280, which is -5 dB and a
  // factor of about 0.56.
  const auto gain = int16_t(uint16_t(head[16]) | uint16_t(head[17]) << 8);  // 1/256 dB
  track.facts.opus_gain = float(std::pow(10.0, double(gain) / 256.0 / 20.0));
  track.pcm.resize(size_t(OPUS_MAX_FRAMES) * channels);
  int error = OPUS_OK;
  d.opus = opus_decoder_create(OPUS_RATE, int(channels), &error);
  if (!d.opus || error != OPUS_OK) return std::unexpected(std::string("Opus: ") + opus_strerror(error));
  return {};
}

std::expected<void, std::string> start_vorbis(MemoryDemux& d, const AVCodecParameters* par, TrackState& track) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_VORBIS);
  if (!codec) return std::unexpected(cant_decode("no Vorbis decoder"));
  d.vorbis = avcodec_alloc_context3(codec);
  if (!d.vorbis) return std::unexpected(cant_decode("out of memory"));
  // This also copies the extradata, which holds the Vorbis headers the decoder needs to open.
  if (const int copied = avcodec_parameters_to_context(d.vorbis, par); copied < 0)
    return std::unexpected(cant_decode(av_text(copied)));
  if (const int ready = avcodec_open2(d.vorbis, codec, nullptr); ready < 0)
    return std::unexpected(cant_decode(av_text(ready)));
  // Provisional until the first buffer. The channels stay 0, which marks a track that never
  // decoded anything.
  track.facts.rate = par->sample_rate > 0 ? uint32_t(par->sample_rate) : OPUS_RATE;
  return {};
}

}  // namespace

// An error can come after the sink has already taken samples; the caller then gets only the text,
// with no count of samples to keep.
std::expected<VorbisOpusEnd, std::string> decode_vorbis_or_opus(std::vector<uint8_t> bytes,
                                                                 const VorbisOpusSink& sink) {
  MemoryDemux d;
  // Checked before the move below empties the vector.
  const bool ogg = bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
  d.stream.bytes = std::move(bytes);
  if (auto opened = d.open(); !opened) return std::unexpected(opened.error());

  int chosen = -1;
  for (unsigned i = 0; i < d.format->nb_streams && chosen < 0; ++i) {
    const AVCodecID id = d.format->streams[i]->codecpar->codec_id;
    if (id == AV_CODEC_ID_VORBIS || id == AV_CODEC_ID_OPUS) chosen = int(i);
  }
  if (chosen < 0) return std::unexpected("no Vorbis or Opus audio track");
  const AVStream* stream = d.format->streams[chosen];
  const bool is_opus = stream->codecpar->codec_id == AV_CODEC_ID_OPUS;
  TrackState track;
  auto started = is_opus ? start_opus(d, stream->codecpar, track) : start_vorbis(d, stream->codecpar, track);
  if (!started) return std::unexpected(started.error());

  while (true) {
    const int read = av_read_frame(d.format, d.packet);
    if (read == AVERROR_EOF) break;
    if (read < 0) return std::unexpected(cant_decode(av_text(read)));
    if (d.packet->stream_index == chosen) {
      auto done = is_opus ? decode_opus(d, d.packet, track, sink) : decode_vorbis(d, d.packet, track, sink);
      if (!done) return std::unexpected(done.error());
    }
    // Packets of other tracks are released here too, before the next read reuses the packet.
    av_packet_unref(d.packet);
  }
  // The Vorbis decoder may still hold output after the last packet; libopus returns each packet's
  // frames at once.
  if (!is_opus)
    if (auto drained = decode_vorbis(d, nullptr, track, sink); !drained) return std::unexpected(drained.error());

  // Ogg tells where an Opus stream ends to the sample (its last granule, pre-skip included).
  uint64_t kept = track.handed_out;
  if (is_opus && ogg && stream->duration != AV_NOPTS_VALUE && stream->duration >= 0) {
    const int64_t total = av_rescale_q(stream->duration, stream->time_base, AVRational{1, OPUS_RATE});
    // A stereo stream of 48312 frames with a pre-skip of 312 keeps 48000 * 2 = 96000 samples. Its
    // 51 packets of 960 frames hand out 97296, so the last 1296 are left out of the count.
    const uint64_t keep = uint64_t(std::max<int64_t>(total - int64_t(track.opus_pre_skip), 0)) * track.facts.channels;
    // When skipped packets left fewer samples than the stream claims, all of them are kept, so the
    // result never exceeds what the sink received.
    if (track.handed_out >= keep) kept = keep;
  }
  if (track.facts.channels == 0 || kept == 0) return std::unexpected("no audio decoded");
  return VorbisOpusEnd{track.facts, kept};
}

}  // namespace media
