/*
 * Opens media over a limited set of protocols and finds the picture that covers a media time.
 * `open_input` and `feed_decoder` serve the audio reader as well. `Reader::open` picks the video
 * stream and its quarter turn; `picture_at` and `nv12_at` then both go through `covering`, which
 * seeks or decodes forward and leaves its result in `shown`. That frame and the one in `ahead`
 * survive between calls, so small steps forward need no seek. Calls that decode change this shared
 * state and must not overlap on one reader.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "sys/media/media.h"
#include "sys/media/open_input.h"
#include "sys/media/redirects.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace media {

namespace {

constexpr int MAX_SIDE = 16384;

// Header fields go to the library as one block of "Name: value" lines: a line break inside a
// name or value would start a field of its own.
bool header_safe(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

// The quarter turn of a display matrix as (a, b, c, d); anything else is no turn.
std::array<double, 4> turn_of(const int32_t* matrix) {
  if (!matrix) return {1, 0, 0, 1};
  const double degrees = av_display_rotation_get(matrix);  // counter-clockwise
  // A matrix that holds no usable rotation gives NaN.
  if (std::isnan(degrees)) return {1, 0, 0, 1};
  const long quarter = std::lround(degrees / 90.0);
  // Only near-exact quarters count: 90.005 passes as one, while 45 rounds to quarter 1, lies 45
  // degrees from it and ends as no turn.
  if (std::fabs(degrees - 90.0 * double(quarter)) > 0.01) return {1, 0, 0, 1};
  // `%` keeps the sign in C++, so the sum brings it into 0..3: -90 degrees is quarter -1 and
  // becomes 3, and both 180 and -180 become 2.
  switch (((quarter % 4) + 4) % 4) {
    case 1: return {0, -1, 1, 0};   // shown turned a quarter counter-clockwise
    case 2: return {-1, 0, 0, -1};
    case 3: return {0, 1, -1, 0};   // a quarter clockwise (a portrait phone recording)
    default: return {1, 0, 0, 1};
  }
}

}  // namespace

std::string av_text(int code) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buffer, sizeof buffer);
  return buffer;
}

std::optional<std::string> extension(const Source& source) {
  std::string name;
  if (source.url) {
    // The query and fragment go first, as they may hold slashes and dots of their own:
    // "/a/clip.MP4?x=b.c" must end as "mp4".
    std::string text = source.text.substr(0, source.text.find_first_of("?#"));
    if (const auto scheme = text.find("://"); scheme != std::string::npos) {
      const auto slash = text.find('/', scheme + 3);
      // A host without a path has no file name; otherwise the end of the host name would pass for
      // an extension.
      if (slash == std::string::npos) return std::nullopt;
      text = text.substr(slash);
    }
    name = text.substr(text.rfind('/') == std::string::npos ? 0 : text.rfind('/') + 1);
  } else {
    name = std::filesystem::path(source.text).filename().string();
  }
  const auto dot = name.rfind('.');
  // A dot at the end counts as no extension, but a leading one does count: ".mp4" gives "mp4".
  if (dot == std::string::npos || dot + 1 == name.size()) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext;
}

// Decoder state kept between calls. `shown` and `ahead` are meaningful only while their `have_`
// flag is set, and `drained` stays set until the next seek. Without playable video, `stream` stays
// -1 and `codec` null.
struct Reader::Impl {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;    // scratch for receiving
  AVFrame* shown = nullptr;    // the last frame at or before the last target
  AVFrame* ahead = nullptr;    // a frame decoded past the last target, kept for the next call
  bool have_shown = false, have_ahead = false, drained = false;
  // One cached converter for each output format, so alternating between `picture_at` and `nv12_at`
  // doesn't rebuild them.
  SwsContext* sws = nullptr;
  SwsContext* nv12 = nullptr;
  int stream = -1;
  Info info;
  int turn = 0;  // quarter turns counter-clockwise, 0..3

  ~Impl() {
    sws_freeContext(sws);
    sws_freeContext(nv12);
    av_frame_free(&frame);
    av_frame_free(&shown);
    av_frame_free(&ahead);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  double seconds_of(int64_t pts) const {
    // Stream ticks to seconds: 45000 with a time base of 1/90000 is 0.5.
    return double(pts) * av_q2d(format->streams[stream]->time_base);
  }
  int64_t pts_of(const AVFrame* f) const {
    // The library's estimate comes first, since a frame may carry no pts of its own.
    return f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  }

  // The next decoded frame into `frame`; false at the end of the stream. Errors: the text.
  std::expected<bool, std::string> next_frame() {
    while (true) {
      const int got = avcodec_receive_frame(codec, frame);
      if (got == 0) return true;
      if (got == AVERROR_EOF) return false;
      if (got != AVERROR(EAGAIN)) return std::unexpected("can't decode this video: " + av_text(got));
      // The decoder already got its flush; going on would read past the end of the input again.
      if (drained) return false;
      if (auto fed = feed_decoder(format, codec, packet, stream, drained, "video"); !fed)
        return std::unexpected(fed.error());
    }
  }

  std::expected<void, std::string> seek_before(double t) {
    const AVStream* s = format->streams[stream];
    // Rounded down so the target isn't after `t`: 0.99 s at a time base of 1/25 is 24.75 and
    // becomes tick 24.
    const int64_t target = int64_t(std::floor(t / av_q2d(s->time_base)));
    if (av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD) < 0) {
      // Some streams cannot seek: read them again from the start.
      if (av_seek_frame(format, stream, s->start_time != AV_NOPTS_VALUE ? s->start_time : 0,
                        AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        return std::unexpected("can't seek in this video");
    }
    // The decoder's buffered frames belong to the old position. `shown` and `ahead` keep their
    // buffers, but with the flags cleared `covering` overwrites them before use.
    avcodec_flush_buffers(codec);
    drained = false;
    have_shown = have_ahead = false;
    return {};
  }
};

Reader::Reader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Reader::~Reader() = default;

const Info& Reader::info() const { return impl_->info; }

namespace {

// Opens `location` with `options` (taken): the library's code.
int open_at(const std::string& location, AVDictionary* options, AVFormatContext** format) {
  const int opened = avformat_open_input(format, location.c_str(), nullptr, &options);
  // The library takes out the options it used and leaves the others, so the remainder has to be
  // freed whether or not the open worked.
  av_dict_free(&options);
  return opened;
}

// The opened input with its streams read; closed when they cannot be.
std::expected<AVFormatContext*, std::string> with_streams(AVFormatContext* format) {
  // Takes over the context: the caller gets it back on success and must not use it after an error.
  if (const int found = avformat_find_stream_info(format, nullptr); found < 0) {
    avformat_close_input(&format);
    return std::unexpected("can't read this media: " + av_text(found));
  }
  return format;
}

}  // namespace

std::expected<AVFormatContext*, std::string> open_input(const Source& source) {
  // The log level is process-wide, so this also affects other users of the library.
  av_log_set_level(AV_LOG_QUIET);  // failures come back as the element's text, not as library chatter
  if (!source.url) {
    struct stat st;
    // Any failure of `stat` ends here, including a folder on the path that may not be entered.
    if (::stat(source.text.c_str(), &st) != 0) return std::unexpected("no such file: " + source.text);
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(source.text, ec);
    AVDictionary* options = nullptr;
    // Holds for files the opened one refers to as well, so a playlist on disk can't lead to the
    // network.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* format = nullptr;
    // With the explicit prefix, a name such as "a:b.mp4" isn't taken for a protocol. If no
    // absolute path can be made, the text is used as given.
    const int opened = open_at("file:" + (ec ? source.text : absolute.string()), options, &format);
    if (opened < 0) return std::unexpected("can't open this media: " + av_text(opened));
    return with_streams(format);
  }
  const auto scheme = source.text.find("://");
  const std::string name = scheme == std::string::npos ? "" : source.text.substr(0, scheme);
  // Compared as written: a scheme in capitals is refused.
  if (name != "http" && name != "https") return std::unexpected("invalid URL: " + source.text);
  std::string block;
  for (const auto& [key, value] : source.headers) {
    // One bad field fails the whole open; it isn't dropped silently.
    if (key.empty() || !header_safe(key) || !header_safe(value)) return std::unexpected("invalid header field");
    block += key + ": " + value + "\r\n";
  }
  // The library's time-outs are in microseconds: the default 30000 ms becomes 30000000.
  const std::string wait_us = std::to_string(std::chrono::microseconds(source.wait).count());
  // The library follows no redirect itself (it would follow one anywhere): a redirect fails the
  // open, and the location it names is asked for and opened in turn when it keeps to the source's
  // own scheme, host and port.
  std::string location = source.text;
  for (int redirects = 0;; ++redirects) {
    // Built anew for each attempt, because `open_at` frees them.
    AVDictionary* options = nullptr;
    // `tcp` and `tls` are listed because http and https run on top of them and would be refused
    // without them.
    av_dict_set(&options, "protocol_whitelist", "http,https,tcp,tls", 0);
    if (!block.empty()) av_dict_set(&options, "headers", block.c_str(), 0);
    av_dict_set(&options, "max_redirects", "0", 0);
    av_dict_set(&options, "timeout", wait_us.c_str(), 0);     // the connection, then each read of the socket
    av_dict_set(&options, "rw_timeout", wait_us.c_str(), 0);  // each read of the stream
    AVFormatContext* format = nullptr;
    const int opened = open_at(location, options, &format);
    if (opened >= 0) return with_streams(format);
    const std::string failed = "can't open this media: " + av_text(opened);
    // Too many redirects (here: any) is the library's input/output error.
    if (opened != AVERROR(EIO)) return std::unexpected(failed);
    // Real read failures give the same error code, so only an answer here shows that it was a
    // redirect; with none, the first error is reported.
    const std::optional<std::string> next = redirect_of(location, source.headers, source.wait);
    if (!next) return std::unexpected(failed);
    // Compared with the source's own address and not the previous hop, so a chain can't drift away
    // step by step. This matters because the caller's header fields go along with each request.
    if (!same_origin(source.text, *next)) return std::unexpected("can't open this media: redirected to another host or scheme");
    // Tested before following, so exactly `kMostRedirects` redirects are followed and the next one
    // fails.
    if (redirects == kMostRedirects) return std::unexpected("can't open this media: too many redirects");
    location = *next;
  }
}

std::expected<void, std::string> feed_decoder(AVFormatContext* format, AVCodecContext* codec, AVPacket* packet,
                                              int stream, bool& drained, const char* what) {
  const int read = av_read_frame(format, packet);
  if (read == AVERROR_EOF) {
    drained = true;
    // A null packet starts draining: the decoder gives out the frames it held back and then
    // answers AVERROR_EOF.
    avcodec_send_packet(codec, nullptr);
    return {};
  }
  if (read < 0) return std::unexpected(std::string("can't read this ") + what + ": " + av_text(read));
  // Returns without having fed anything; callers loop until the decoder has a frame or ends.
  if (packet->stream_index != stream) {
    av_packet_unref(packet);
    return {};
  }
  const int sent = avcodec_send_packet(codec, packet);
  av_packet_unref(packet);
  // The packet is already released, so a tolerated failure costs that packet and decoding goes on
  // with the next.
  if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
    return std::unexpected(std::string("can't decode this ") + what + ": " + av_text(sent));
  return {};
}

std::expected<std::unique_ptr<Reader>, std::string> Reader::open(const Source& source) {
  auto impl = std::make_unique<Impl>();
  auto input = open_input(source);
  if (!input) return std::unexpected(input.error());
  impl->format = *input;
  AVFormatContext* f = impl->format;
  // The container's duration is in microseconds: 2500000 is 2.5 s.
  if (f->duration != AV_NOPTS_VALUE && f->duration > 0) impl->info.duration = double(f->duration) / AV_TIME_BASE;
  impl->info.audio = av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
  const AVCodec* decoder = nullptr;
  const int video = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  // A source without playable video still opens, with `info.video` empty; asking for a picture
  // then fails in `covering`.
  if (video >= 0 && decoder) {
    AVStream* s = f->streams[video];
    const AVCodecParameters* par = s->codecpar;
    if (par->width < 1 || par->height < 1) return std::unexpected("video track has no size");
    if (par->width > MAX_SIDE || par->height > MAX_SIDE) return std::unexpected("video size must be 1..16384");
    impl->stream = video;
    VideoInfo v;
    v.transform = turn_of(reinterpret_cast<const int32_t*>(av_stream_get_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, nullptr)));
    // Only the two quarter turns have 0 in first place, and they swap the sides: 1920×1080 as
    // stored is shown as 1080×1920.
    const bool sideways = v.transform[0] == 0;
    impl->turn = v.transform == std::array<double, 4>{0, -1, 1, 0} ? 1 : v.transform[0] == -1 ? 2 : sideways ? 3 : 0;
    v.coded_width = uint32_t(par->width);
    v.coded_height = uint32_t(par->height);
    v.width = uint32_t(sideways ? par->height : par->width);
    v.height = uint32_t(sideways ? par->width : par->height);
    // The average rate is preferred: 25/1 gives 0.04 s a frame. With neither rate known, the
    // default of 1/30 stays.
    if (s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0) v.frame = 1.0 / av_q2d(s->avg_frame_rate);
    else if (s->r_frame_rate.num > 0 && s->r_frame_rate.den > 0) v.frame = 1.0 / av_q2d(s->r_frame_rate);
    // Some containers give a length only for the stream, counted in the stream's own ticks.
    if (impl->info.duration == 0 && s->duration != AV_NOPTS_VALUE && s->duration > 0)
      impl->info.duration = double(s->duration) * av_q2d(s->time_base);
    impl->info.video = v;
    impl->codec = avcodec_alloc_context3(decoder);
    if (!impl->codec || avcodec_parameters_to_context(impl->codec, par) < 0)
      return std::unexpected("can't decode this video");
    // Limits the area inside the decoder, whose pictures may differ from the size checked above.
    // 32768×8192 has exactly the allowed area, so `covering` checks the sides of its frame again.
    impl->codec->max_pixels = int64_t(MAX_SIDE) * MAX_SIDE;
    impl->codec->thread_count = 0;  // as many as the machine has
    if (const int ready = avcodec_open2(impl->codec, decoder, nullptr); ready < 0)
      return std::unexpected("can't decode this video: " + av_text(ready));
    impl->packet = av_packet_alloc();
    impl->frame = av_frame_alloc();
    impl->shown = av_frame_alloc();
    impl->ahead = av_frame_alloc();
    if (!impl->packet || !impl->frame || !impl->shown || !impl->ahead) return std::unexpected("out of memory");
  }
  return std::unique_ptr<Reader>(new Reader(std::move(impl)));
}

// The frame covering `t`, decoded into `shown`.
static std::expected<const AVFrame*, std::string> covering(Reader::Impl& m, double t) {
  if (m.stream < 0) return std::unexpected("no playable video track");
  // Going back, or far ahead of what was decoded, starts again from the key frame before `t`;
  // a little ahead decodes on from where the last picture stopped.
  const double shown_at = m.have_shown ? m.seconds_of(m.pts_of(m.shown)) : -1e300;
  // With a picture shown at 10 s, a `t` of 12 decodes on, while 9 and 16 both seek. The first call
  // has nothing shown and seeks too.
  if (!m.have_shown || t < shown_at || t > shown_at + 5.0) {
    if (auto sought = m.seek_before(t); !sought) return std::unexpected(sought.error());
  }
  // Each new frame goes into `ahead` first and moves to `shown` unless it lies past `t`. At 25 fps
  // and t = 0.05, frames 0.00 and 0.04 pass through to `shown`, 0.08 stays in `ahead`, and 0.04 is
  // the answer.
  while (true) {
    if (m.have_ahead) {
      // The second condition lets a `t` before the stream's first frame still get that frame.
      if (m.seconds_of(m.pts_of(m.ahead)) > t && m.have_shown) break;
      // The move would overwrite the target's references without releasing them, so they are
      // dropped first.
      av_frame_unref(m.shown);
      av_frame_move_ref(m.shown, m.ahead);
      m.have_shown = true;
      m.have_ahead = false;
      continue;
    }
    auto got = m.next_frame();
    if (!got) return std::unexpected(got.error());
    if (!*got) break;  // the end: the last frame covers the rest
    av_frame_unref(m.ahead);
    av_frame_move_ref(m.ahead, m.frame);
    m.have_ahead = true;
  }
  if (!m.have_shown) return std::unexpected("decoded an empty frame");
  const AVFrame* f = m.shown;
  if (f->width < 1 || f->height < 1) return std::unexpected("decoded an empty frame");
  if (f->width > MAX_SIDE || f->height > MAX_SIDE) return std::unexpected("video size must be 1..16384");
  // Still owned by `m` and valid until the next call that decodes.
  return f;
}

std::expected<Picture, std::string> Reader::picture_at(double t, uint32_t longest_side) {
  Impl& m = *impl_;
  auto found = covering(m, t);
  if (!found) return std::unexpected(found.error());
  const AVFrame* f = *found;
  const AVPixelFormat source = AVPixelFormat(f->format);
  int width = f->width, height = f->height;
  // Only ever shrinks: 1920×1080 with a limit of 640 becomes 640×360. The lower bound of 1 keeps a
  // very flat picture, such as 4000×1, from losing its only row. Working before the turn is fine,
  // as turning doesn't change the longest side.
  if (longest_side > 0 && uint32_t(std::max(width, height)) > longest_side) {
    const double scale = double(longest_side) / std::max(width, height);
    width = std::max(1, int(std::lround(width * scale)));
    height = std::max(1, int(std::lround(height * scale)));
  }
  // The conversion the ffmpeg program makes by default (bicubic, the frame's own matrix, BT.601
  // when it names none), so that a picture here is the picture that program decodes.
  m.sws = sws_getCachedContext(m.sws, f->width, f->height, source, width, height, AV_PIX_FMT_BGRA, SWS_BICUBIC,
                               nullptr, nullptr, nullptr);
  if (!m.sws) return std::unexpected("can't convert this video's pixels");
  const int space = f->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(f->colorspace);
  const int full = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  // Set on each call, because the cached converter may still hold the matrix and range of an
  // earlier frame.
  sws_setColorspaceDetails(m.sws, sws_getCoefficients(space), full, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                           1 << 16, 1 << 16);
  Picture upright;
  upright.width = uint32_t(width);
  upright.height = uint32_t(height);
  upright.bgra.resize(size_t(width) * height * 4);
  uint8_t* planes[4] = {upright.bgra.data(), nullptr, nullptr, nullptr};
  int strides[4] = {width * 4, 0, 0, 0};
  sws_scale(m.sws, f->data, f->linesize, 0, f->height, planes, strides);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);
  if (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) {
    for (size_t i = 0; i < upright.bgra.size(); i += 4) {
      const unsigned a = upright.bgra[i + 3];
      // Adding 127 rounds to the nearest value: 200 with alpha 128 gives (25600 + 127) / 255 =
      // 100.
      for (int c = 0; c < 3; ++c) upright.bgra[i + c] = uint8_t((upright.bgra[i + c] * a + 127) / 255);
    }
  } else {
    for (size_t i = 3; i < upright.bgra.size(); i += 4) upright.bgra[i] = 255;
  }
  if (m.turn == 0) return upright;
  // Turn the picture into its display orientation.
  Picture out;
  const uint32_t w = upright.width, h = upright.height;
  const bool sideways = m.turn != 2;
  out.width = sideways ? h : w;
  out.height = sideways ? w : h;
  out.bgra.resize(upright.bgra.size());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // For a 3×2 picture, turn 1 moves the top right pixel (2, 0) to (0, 0), and turn 3 moves the
      // top left pixel (0, 0) to (1, 0), the top right of the 2×3 result.
      uint32_t dx, dy;
      if (m.turn == 1) dx = y, dy = w - 1 - x;          // counter-clockwise
      else if (m.turn == 2) dx = w - 1 - x, dy = h - 1 - y;
      else dx = h - 1 - y, dy = x;                      // clockwise
      std::memcpy(&out.bgra[(size_t(dy) * out.width + dx) * 4], &upright.bgra[(size_t(y) * w + x) * 4], 4);
    }
  return out;
}

bool Reader::full_range() const {
  // False without a video stream. The conversions go by each frame's own range instead.
  return impl_->codec && impl_->codec->color_range == AVCOL_RANGE_JPEG;
}

std::expected<Nv12Facts, std::string> Reader::nv12_at(double t, const Nv12Target& target) {
  Impl& m = *impl_;
  auto found = covering(m, t);
  if (!found) return std::unexpected(found.error());
  const AVFrame* f = *found;
  // 4:2:0 stores one chroma pair for each 2×2 block, so an odd side would leave part of a block
  // over.
  if (f->width % 2 != 0 || f->height % 2 != 0) return std::unexpected("NV12 requires even dimensions");
  // `target` carries no height, and its planes are laid out for the stored size in `info`; a
  // larger frame would write past them.
  if (const auto& v = m.info.video; !v || uint32_t(f->width) != v->coded_width || uint32_t(f->height) != v->coded_height)
    return std::unexpected("the video changed size");
  m.nv12 = sws_getCachedContext(m.nv12, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                AV_PIX_FMT_NV12, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!m.nv12) return std::unexpected("can't convert this video's pixels");
  // Without a named matrix the height decides: 576 rows count as BT.601, 720 as BT.709. Any named
  // matrix other than BT.709 is handled as BT.601.
  const bool hd = f->colorspace == AVCOL_SPC_UNSPECIFIED ? f->height > 576
                                                          : f->colorspace == AVCOL_SPC_BT709;
  const int space = hd ? SWS_CS_ITU709 : SWS_CS_ITU601;
  const int from_full = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  // The same matrix on both sides keeps the colours in it and lets only the range change:
  // limited-range black, luma 16, becomes 0 when the target is full range. The returned fact tells
  // the caller which matrix the planes use.
  sws_setColorspaceDetails(m.nv12, sws_getCoefficients(space), from_full, sws_getCoefficients(space),
                           target.full_range ? 1 : 0, 0, 1 << 16, 1 << 16);
  uint8_t* planes[4] = {target.y, target.uv, nullptr, nullptr};
  int strides[4] = {int(target.y_stride), int(target.uv_stride), 0, 0};
  sws_scale(m.nv12, f->data, f->linesize, 0, f->height, planes, strides);
  return Nv12Facts{hd};
}

}  // namespace media
