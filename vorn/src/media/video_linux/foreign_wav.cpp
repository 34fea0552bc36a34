#include "vorn/src/media/video_linux/foreign_wav.h"

#include <opus/opus.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "vorn/src/media/video_linux/decoded_audio_folder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vorn::video::foreign {

namespace {

// Numbers this process's files; the first decode (still 0) also clears out old ones.
std::atomic<uint64_t> NEXT{0};

// The data length plus 36 must stay below 2^32.
constexpr uint64_t MAX_WAV_SAMPLES = 2147483630;
constexpr const char* TOO_LONG = "too long to decode (a WAV holds about 6 hours of 48 kHz stereo)";
constexpr int OPUS_RATE = 48000;
constexpr int OPUS_MAX_FRAMES = 5760;  // 120 ms at 48 kHz, the longest Opus packet

std::string foreign_av_text(int code) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buffer, sizeof buffer);
  return buffer;
}

std::string cant_decode(const std::string& why) { return "can't decode this audio: " + why; }
std::string cant_write(int error) { return std::string("can't write decoded audio: ") + std::strerror(error); }

// The whole file as a seekable stream for the demuxer.
struct MemoryStream {
  std::vector<uint8_t> bytes;
  size_t at = 0;

  static int read(void* opaque, uint8_t* out, int size) {
    auto& m = *static_cast<MemoryStream*>(opaque);
    if (m.at >= m.bytes.size()) return AVERROR_EOF;
    const size_t n = std::min(size_t(size), m.bytes.size() - m.at);
    std::memcpy(out, m.bytes.data() + m.at, n);
    m.at += n;
    return int(n);
  }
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
struct ForeignDemux {
  MemoryStream stream;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* vorbis = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  OpusDecoder* opus = nullptr;

  ~ForeignDemux() {
    if (opus) opus_decoder_destroy(opus);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&vorbis);
    avformat_close_input(&format);  // a custom stream is left to its owner
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  std::expected<void, std::string> open() {
    av_log_set_level(AV_LOG_QUIET);  // failures come back as texts, not as library chatter
    auto* buffer = static_cast<unsigned char*>(av_malloc(65536));
    if (!buffer) return std::unexpected(cant_decode("out of memory"));
    io = avio_alloc_context(buffer, 65536, 0, &stream, &MemoryStream::read, nullptr, &MemoryStream::seek);
    format = avformat_alloc_context();
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!io || !format || !packet || !frame) {
      if (!io) av_free(buffer);
      return std::unexpected(cant_decode("out of memory"));
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The data is recognised by its content alone, and nothing in it may make the demuxer open
    // another resource (playlists, references to other files): no protocol is allowed.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    const int opened = avformat_open_input(&format, "", nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return std::unexpected(cant_decode(foreign_av_text(opened)));  // the context is freed
    return {};
  }
};

// Buffered output behind the room left for the header.
class WavOut {
 public:
  explicit WavOut(int fd) : fd_(fd) {}

  std::expected<void, std::string> put(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
      const size_t n = std::min(size, buffer_.size() - used_);
      std::memcpy(buffer_.data() + used_, bytes, n);
      used_ += n;
      bytes += n;
      size -= n;
      if (used_ == buffer_.size())
        if (auto flushed = flush(); !flushed) return flushed;
    }
    return {};
  }

  // Adds a packet's samples; fails once the file would outgrow what a WAV header can say.
  std::expected<void, std::string> samples(const std::vector<int16_t>& values) {
    count_ += values.size();
    if (count_ >= MAX_WAV_SAMPLES) return std::unexpected(TOO_LONG);
    for (const int16_t v : values) {
      const uint8_t le[2] = {uint8_t(uint16_t(v) & 0xFF), uint8_t(uint16_t(v) >> 8)};
      if (auto put_ok = put(le, 2); !put_ok) return put_ok;
    }
    return {};
  }

  std::expected<void, std::string> flush() {
    size_t done = 0;
    while (done < used_) {
      const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(cant_write(errno));
      }
      done += size_t(n);
    }
    used_ = 0;
    return {};
  }

  uint64_t count() const { return count_; }

 private:
  int fd_;
  std::array<uint8_t, 8192> buffer_{};
  size_t used_ = 0;
  uint64_t count_ = 0;
};

std::array<uint8_t, 44> wav_header(uint32_t channels, uint32_t rate, uint32_t data_length) {
  std::array<uint8_t, 44> h{};
  auto u32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = uint8_t(v >> (8 * i));
  };
  auto u16 = [&](size_t at, uint32_t v) {
    h[at] = uint8_t(v);
    h[at + 1] = uint8_t(v >> 8);
  };
  std::memcpy(&h[0], "RIFF", 4);
  u32(4, data_length + 36);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  u32(16, 16);
  u16(20, 1);
  u16(22, channels);
  u32(24, rate);
  u32(28, rate * channels * 2);
  u16(32, channels * 2);
  u16(34, 16);
  std::memcpy(&h[36], "data", 4);
  u32(40, data_length);
  return h;
}

// The chosen track's decoding state beyond the demuxer's.
struct TrackState {
  uint32_t channels = 0;
  uint32_t rate = 48000;
  bool decoded_any = false;  // Vorbis: a buffer has fixed the channels and rate
  uint32_t opus_skip = 0;    // Opus: pre-skip frames still to drop
  uint32_t opus_pre_skip = 0;
  float opus_gain = 1;
  std::vector<float> opus_pcm;
  std::vector<int16_t> out;  // reused from packet to packet
};

// Appends a decoded Vorbis buffer; the stream must keep its first buffer's channels and rate.
std::expected<void, std::string> put_vorbis_frame(const AVFrame* f, TrackState& track, WavOut& wav) {
  const auto channels = uint32_t(std::max(f->ch_layout.nb_channels, 0));
  const auto rate = uint32_t(std::max(f->sample_rate, 0));
  if (track.decoded_any && (channels != track.channels || rate != track.rate))
    return std::unexpected(cant_decode("the stream changes channels or rate"));
  track.decoded_any = true;
  track.channels = channels;
  track.rate = rate;
  const auto format = AVSampleFormat(f->format);
  if (format != AV_SAMPLE_FMT_FLTP && format != AV_SAMPLE_FMT_FLT)
    return std::unexpected(cant_decode("unexpected sample format"));
  const size_t frames = size_t(std::max(f->nb_samples, 0));
  track.out.resize(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < channels; ++c) {
      const float v = format == AV_SAMPLE_FMT_FLTP ? reinterpret_cast<const float*>(f->extended_data[c])[i]
                                                   : reinterpret_cast<const float*>(f->extended_data[0])[i * channels + c];
      track.out[i * channels + c] = vorbis_sample(v);
    }
  return wav.samples(track.out);
}

// Sends one packet (none: the end) to the Vorbis decoder and writes what comes out. Malformed
// packets are skipped.
std::expected<void, std::string> decode_vorbis(ForeignDemux& d, const AVPacket* packet, TrackState& track, WavOut& wav) {
  const int sent = avcodec_send_packet(d.vorbis, packet);
  if (sent == AVERROR_INVALIDDATA) return {};
  if (sent < 0 && sent != AVERROR_EOF) return std::unexpected(cant_decode(foreign_av_text(sent)));
  while (true) {
    const int got = avcodec_receive_frame(d.vorbis, d.frame);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
    if (got == AVERROR_INVALIDDATA) continue;
    if (got < 0) return std::unexpected(cant_decode(foreign_av_text(got)));
    auto put = put_vorbis_frame(d.frame, track, wav);
    av_frame_unref(d.frame);
    if (!put) return put;
  }
}

// Decodes one Opus packet and writes its frames after the pre-skip. Corrupted packets write
// nothing.
std::expected<void, std::string> decode_opus(ForeignDemux& d, const AVPacket* packet, TrackState& track, WavOut& wav) {
  const int frames = opus_decode_float(d.opus, packet->data, packet->size, track.opus_pcm.data(), OPUS_MAX_FRAMES, 0);
  if (frames == OPUS_INVALID_PACKET) return {};
  if (frames < 0) return std::unexpected(std::string("Opus: ") + opus_strerror(frames));
  const uint32_t dropped = std::min(track.opus_skip, uint32_t(frames));
  track.opus_skip -= dropped;
  const size_t first = size_t(dropped) * track.channels, end = size_t(frames) * track.channels;
  track.out.resize(end - first);
  for (size_t i = first; i < end; ++i) track.out[i - first] = opus_sample(track.opus_pcm[i], track.opus_gain);
  return wav.samples(track.out);
}

// Reads an OpusHead header into the track and makes the decoder.
std::expected<void, std::string> start_opus(ForeignDemux& d, const AVCodecParameters* par, TrackState& track) {
  const uint8_t* head = par->extradata;
  if (!head || par->extradata_size < 19 || std::memcmp(head, "OpusHead", 8) != 0)
    return std::unexpected("Opus track without an OpusHead header");
  const uint32_t channels = head[9];
  if ((channels != 1 && channels != 2) || head[18] != 0)
    return std::unexpected("Opus with " + std::to_string(channels) + " channels isn't supported (mono and stereo are)");
  track.channels = channels;
  track.rate = OPUS_RATE;
  track.opus_pre_skip = track.opus_skip = uint32_t(head[10]) | uint32_t(head[11]) << 8;
  const auto gain = int16_t(uint16_t(head[16]) | uint16_t(head[17]) << 8);  // 1/256 dB
  track.opus_gain = float(std::pow(10.0, double(gain) / 256.0 / 20.0));
  track.opus_pcm.resize(size_t(OPUS_MAX_FRAMES) * channels);
  int error = OPUS_OK;
  d.opus = opus_decoder_create(OPUS_RATE, int(channels), &error);
  if (!d.opus || error != OPUS_OK) return std::unexpected(std::string("Opus: ") + opus_strerror(error));
  return {};
}

std::expected<void, std::string> start_vorbis(ForeignDemux& d, const AVCodecParameters* par) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_VORBIS);
  if (!codec) return std::unexpected(cant_decode("no Vorbis decoder"));
  d.vorbis = avcodec_alloc_context3(codec);
  if (!d.vorbis) return std::unexpected(cant_decode("out of memory"));
  if (const int copied = avcodec_parameters_to_context(d.vorbis, par); copied < 0)
    return std::unexpected(cant_decode(foreign_av_text(copied)));
  if (const int ready = avcodec_open2(d.vorbis, codec, nullptr); ready < 0)
    return std::unexpected(cant_decode(foreign_av_text(ready)));
  return {};
}

// Decodes `bytes` into the open file `fd` and writes its header: the whole WAV but for closing.
std::expected<void, std::string> write_decoded(int fd, std::vector<uint8_t> bytes) {
  WavOut wav(fd);
  const std::array<uint8_t, 44> room{};
  if (auto put = wav.put(room.data(), room.size()); !put) return put;

  ForeignDemux d;
  const bool ogg = bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
  d.stream.bytes = std::move(bytes);
  if (auto opened = d.open(); !opened) return opened;

  int chosen = -1;
  for (unsigned i = 0; i < d.format->nb_streams && chosen < 0; ++i) {
    const AVCodecID id = d.format->streams[i]->codecpar->codec_id;
    if (id == AV_CODEC_ID_VORBIS || id == AV_CODEC_ID_OPUS) chosen = int(i);
  }
  if (chosen < 0) return std::unexpected("no Vorbis or Opus audio track");
  const AVStream* stream = d.format->streams[chosen];
  const bool is_opus = stream->codecpar->codec_id == AV_CODEC_ID_OPUS;
  TrackState track;
  if (is_opus) {
    if (auto started = start_opus(d, stream->codecpar, track); !started) return started;
  } else {
    if (auto started = start_vorbis(d, stream->codecpar); !started) return started;
    if (stream->codecpar->sample_rate > 0) track.rate = uint32_t(stream->codecpar->sample_rate);
  }

  while (true) {
    const int read = av_read_frame(d.format, d.packet);
    if (read == AVERROR_EOF) break;
    if (read < 0) return std::unexpected(cant_decode(foreign_av_text(read)));
    if (d.packet->stream_index == chosen) {
      auto done = is_opus ? decode_opus(d, d.packet, track, wav) : decode_vorbis(d, d.packet, track, wav);
      if (!done) return done;
    }
    av_packet_unref(d.packet);
  }
  if (!is_opus)
    if (auto drained = decode_vorbis(d, nullptr, track, wav); !drained) return drained;

  // Ogg tells where an Opus stream ends to the sample (its last granule, pre-skip included),
  // which may fall inside the last packet.
  uint64_t kept = wav.count();
  if (is_opus && ogg && stream->duration != AV_NOPTS_VALUE && stream->duration >= 0) {
    const int64_t total = av_rescale_q(stream->duration, stream->time_base, AVRational{1, OPUS_RATE});
    const uint64_t keep = uint64_t(std::max<int64_t>(total - int64_t(track.opus_pre_skip), 0)) * track.channels;
    if (wav.count() >= keep) kept = keep;
  }
  if (track.channels == 0 || kept == 0) return std::unexpected("no audio decoded");
  const uint64_t data_length = kept * 2;
  if (data_length >= (uint64_t(1) << 32) || data_length + 36 > 4294967295u) return std::unexpected(TOO_LONG);
  if (track.channels >= 32768) return std::unexpected("too many channels");
  if (uint64_t(track.rate) * track.channels * 2 > 4294967295u) return std::unexpected("sample rate too high");

  if (auto flushed = wav.flush(); !flushed) return flushed;
  if (::ftruncate(fd, off_t(44 + data_length)) != 0) return std::unexpected(cant_write(errno));
  const auto header = wav_header(track.channels, track.rate, uint32_t(data_length));
  if (::pwrite(fd, header.data(), header.size(), 0) != ssize_t(header.size())) return std::unexpected(cant_write(errno));
  return {};
}

}  // namespace

int16_t vorbis_sample(float v) {
  if (std::isnan(v)) return 0;
  const float scaled = std::clamp(v, -1.0f, 1.0f) * 32768.0f;
  return int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
}

int16_t opus_sample(float v, float gain) {
  const float amplified = v * gain;
  if (std::isnan(amplified)) return 0;
  const float scaled = std::clamp(amplified, -1.0f, 1.0f) * 32767.0f;
  return int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
}

std::expected<Wav, std::string> Wav::decode(std::vector<uint8_t> bytes) {
  auto folder = DecodedAudioFolder::open();
  if (!folder) return std::unexpected(folder.error());
  if (NEXT.load() == 0) folder->remove_files_of_dead_processes();
  auto file = folder->create(NEXT);
  if (!file) return std::unexpected(file.error());
  auto written = write_decoded(file->fd, std::move(bytes));
  if (::close(file->fd) != 0 && written) written = std::unexpected(cant_write(errno));
  if (!written) {
    ::unlink(file->path.c_str());
    return std::unexpected(written.error());
  }
  return Wav(std::move(file->path));
}

Wav::Wav(Wav&& other) noexcept : path(std::exchange(other.path, {})) {}

Wav& Wav::operator=(Wav&& other) noexcept {
  if (this != &other) {
    if (!path.empty()) ::unlink(path.c_str());
    path = std::exchange(other.path, {});
  }
  return *this;
}

Wav::~Wav() {
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace vorn::video::foreign
