/*
 * Turns compressed audio in memory into a 16-bit WAV file owned by a Wav value. Wav::decode
 * creates the file in the private folder, and write_decoded streams each packet's samples through
 * WavOut behind 44 blank bytes. The header is filled in last, because the data length is known
 * only after decoding. On failure the file is removed; on success it lives until its Wav is
 * destroyed or assigned over.
 */
#include "vorn/src/media/video_linux/foreign_wav.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

#include "sys/media/vorbis_opus.h"
#include "vorn/src/media/video_linux/decoded_audio_folder.h"

namespace vorn::video::foreign {

namespace {

// Numbers this process's files; the first decode (still 0) also clears out old ones.
std::atomic<uint64_t> NEXT{0};

// The data length plus 36 must stay below 2^32.
constexpr uint64_t MAX_WAV_SAMPLES = 2147483630;
// 2147483630 samples at 96000 a second (48 kHz, two channels) last about 22370 s, or 6.2 hours.
constexpr const char* TOO_LONG = "too long to decode (a WAV holds about 6 hours of 48 kHz stereo)";
std::string cant_write(int error) { return std::string("can't write decoded audio: ") + std::strerror(error); }

// Buffered output behind the room left for the header.
class WavOut {
 public:
  explicit WavOut(int fd) : fd_(fd) {}

  // Flushes as soon as the buffer fills, so there is room on every entry and each pass copies at
  // least one byte.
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
    // The largest count let through, 2147483629, makes 4294967258 bytes; with 36 added that is
    // 4294967294, which still fits the header's 32-bit size.
    if (count_ >= MAX_WAV_SAMPLES) return std::unexpected(TOO_LONG);
    for (const int16_t v : values) {
      // Low byte first, as WAV requires, whatever the machine's own order: -2 is 0xFFFE and is
      // written as FE FF.
      const uint8_t le[2] = {uint8_t(uint16_t(v) & 0xFF), uint8_t(uint16_t(v) >> 8)};
      if (auto put_ok = put(le, 2); !put_ok) return put_ok;
    }
    return {};
  }

  // write may take only part of the buffer or be interrupted by a signal, so it is repeated until
  // all is out.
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

 private:
  int fd_;
  std::array<uint8_t, 8192> buffer_{};
  size_t used_ = 0;
  uint64_t count_ = 0;
};

// Integers are stored low byte first. The caller has checked that the derived fields fit: 48 kHz
// stereo gives 192000 bytes a second and 4 bytes a frame.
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

// Decodes `bytes` into the open file `fd` and writes its header: the whole WAV but for closing.
std::expected<void, std::string> write_decoded(int fd, std::vector<uint8_t> bytes) {
  // The blank room puts the first sample at offset 44, so the header can later be written without
  // moving any data.
  WavOut wav(fd);
  const std::array<uint8_t, 44> room{};
  if (auto put = wav.put(room.data(), room.size()); !put) return put;

  std::vector<int16_t> out;  // reused from packet to packet
  auto decoded = media::decode_vorbis_or_opus(
      std::move(bytes), [&](const media::VorbisOpusTrack& track, std::span<const float> samples) {
        out.resize(samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
          out[i] = track.opus ? opus_sample(samples[i], track.opus_gain) : vorbis_sample(samples[i]);
        return wav.samples(out);
      });
  if (!decoded) return std::unexpected(decoded.error());
  const auto [track, kept] = *decoded;
  // `kept` counts single samples over all channels, two bytes each. It sets the final length,
  // whatever number of samples was written.
  const uint64_t data_length = kept * 2;
  if (data_length >= (uint64_t(1) << 32) || data_length + 36 > 4294967295u) return std::unexpected(TOO_LONG);
  // The bytes per frame must fit 16 bits: 32767 channels give 65534, but 32768 would wrap to 0.
  if (track.channels >= 32768) return std::unexpected("too many channels");
  if (uint64_t(track.rate) * track.channels * 2 > 4294967295u) return std::unexpected("sample rate too high");

  // Must come before the cut: samples still buffered would otherwise be written afterwards and
  // change the file's length again.
  if (auto flushed = wav.flush(); !flushed) return flushed;
  if (::ftruncate(fd, off_t(44 + data_length)) != 0) return std::unexpected(cant_write(errno));
  const auto header = wav_header(track.channels, track.rate, uint32_t(data_length));
  // Writes at offset 0 whatever the file's current position.
  if (::pwrite(fd, header.data(), header.size(), 0) != ssize_t(header.size())) return std::unexpected(cant_write(errno));
  return {};
}

}  // namespace

int16_t vorbis_sample(float v) {
  // clamp lets NaN through, and converting NaN to an integer is undefined.
  if (std::isnan(v)) return 0;
  const float scaled = std::clamp(v, -1.0f, 1.0f) * 32768.0f;
  return int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
}

int16_t opus_sample(float v, float gain) {
  const float amplified = v * gain;
  // Tested after the gain, since infinity times a gain of 0 is NaN too. For an ordinary value,
  // 0.25 with gain 2 gives 0.5, then 16383.5, cut to 16383.
  if (std::isnan(amplified)) return 0;
  const float scaled = std::clamp(amplified, -1.0f, 1.0f) * 32767.0f;
  return int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
}

std::expected<Wav, std::string> Wav::decode(std::vector<uint8_t> bytes) {
  auto folder = DecodedAudioFolder::open();
  if (!folder) return std::unexpected(folder.error());
  // Old files are looked for only while no number has been handed out, so later decodes skip the
  // search.
  if (NEXT.load() == 0) folder->remove_files_of_dead_processes();
  auto file = folder->create(NEXT);
  if (!file) return std::unexpected(file.error());
  auto written = write_decoded(file->fd, std::move(bytes));
  // close comes first in the condition so that it runs after a failed write too; its own error
  // counts only if the writing succeeded, which keeps the earlier cause.
  if (::close(file->fd) != 0 && written) written = std::unexpected(cant_write(errno));
  if (!written) {
    ::unlink(file->path.c_str());
    return std::unexpected(written.error());
  }
  return Wav(std::move(file->path));
}

// Empties the source, so that its destructor doesn't remove the file that now belongs here.
Wav::Wav(Wav&& other) noexcept : path(std::exchange(other.path, {})) {}

// Removes the file held so far before taking over the other; the self-check keeps a value from
// deleting its own file.
Wav& Wav::operator=(Wav&& other) noexcept {
  if (this != &other) {
    if (!path.empty()) ::unlink(path.c_str());
    path = std::exchange(other.path, {});
  }
  return *this;
}

// A player that already has the file open can read on, since Linux keeps the data until the last
// descriptor closes; opening by path fails from here on.
Wav::~Wav() {
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace vorn::video::foreign
