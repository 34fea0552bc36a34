#pragma once
// Media files and streams through ffmpeg's libraries, behind a narrow interface: open a source
// (a path or an http(s) URL, with header fields), learn what it holds, and take the picture
// at a media time as premultiplied sRGB BGRA in display orientation. Media is untrusted: only
// the file protocol opens paths and only http and https open URLs (never a file beneath a
// network source), pictures are at most 16384 pixels a side, and a damaged stream is an error
// text, never a crash.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace media {

// How long a network source may take to connect, and then to send each part of its answer: a
// server that never connects or never answers fails the open in this time, the players' own
// loading limit.
inline constexpr std::chrono::milliseconds kNetworkWait{30000};

struct Source {
  bool url = false;  // true: `text` is a URL; false: a file path
  std::string text;
  std::vector<std::pair<std::string, std::string>> headers;  // sent with network requests
  std::chrono::milliseconds wait = kNetworkWait;
};

struct VideoInfo {
  uint32_t width = 0, height = 0;  // displayed: after the stream's turn
  uint32_t coded_width = 0, coded_height = 0;  // as stored, before the turn
  double frame = 1.0 / 30;         // one frame's duration, seconds
  // The turn from the stream's display matrix as (a, b, c, d): a buffer point about the
  // picture centre shows at (a·x + c·y, b·x + d·y).
  std::array<double, 4> transform{1, 0, 0, 1};
};

struct Info {
  double duration = 0;  // seconds; 0 when unknown
  std::optional<VideoInfo> video;
  bool audio = false;
};

// Where `Reader::nv12_at` writes: a luma plane and an interleaved CbCr plane of the stored size.
struct Nv12Target {
  uint8_t* y = nullptr;
  uint32_t y_stride = 0;
  uint8_t* uv = nullptr;
  uint32_t uv_stride = 0;
  bool full_range = false;  // the range to write in
};

// The colour facts of a picture written as NV12.
struct Nv12Facts {
  bool bt709 = true;
};

struct Picture {
  std::vector<uint8_t> bgra;  // premultiplied, tight rows
  uint32_t width = 0, height = 0;
};

// The lower-cased extension of the source's file name; none without one.
std::optional<std::string> extension(const Source& source);

class Reader {
 public:
  // Opens the source and reads its streams. Errors: "no such file: {}", "invalid URL: {}",
  // "invalid header field", or the library's own text.
  static std::expected<std::unique_ptr<Reader>, std::string> open(const Source& source);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  const Info& info() const;
  // The picture covering media time `t`: the last frame starting at or before it (the first
  // frame before the stream starts, the last after it ends). Needs a video stream. With
  // `longest_side`, a larger picture is scaled down to fit a square of that side.
  std::expected<Picture, std::string> picture_at(double t, uint32_t longest_side = 0);
  // The same picture as stored (not turned), as 4:2:0 planes for a pixel buffer. Needs even
  // stored sides.
  std::expected<Nv12Facts, std::string> nv12_at(double t, const Nv12Target& target);
  // Whether the stream's own pictures are full range.
  bool full_range() const;

  struct Impl;  // the library's state, opaque here

 private:
  explicit Reader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A source's first audio stream decoded as interleaved signed 16-bit samples at 48 kHz, with
// the stream's channel count (at most 8).
class AudioReader {
 public:
  static constexpr uint32_t RATE = 48000;
  static std::expected<std::unique_ptr<AudioReader>, std::string> open(const Source& source);
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  uint32_t channels() const;
  std::expected<void, std::string> seek(double t);
  // Up to `frames` frames (channels samples each); fewer only at the end, none after it.
  std::expected<std::vector<int16_t>, std::string> read(size_t frames);

  struct Impl;

 private:
  explicit AudioReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace media
