/*
 * Encodes frames painted by a callback into one video stream and muxes it into a file.
 * `write_clip` follows the order the libraries need: container, encoder, stream parameters, side
 * data, output file, header. Then each frame is painted, converted and passed to `Writer::drain`,
 * and a last drain with null comes before the trailer. `Writer` frees whatever exists on an early
 * return, but a partly written file stays on disk.
 */
#include "sys/media/clip_writer.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace media {

namespace {

struct Writer {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  // Belongs to `format` and is freed with it, so the destructor doesn't free it.
  AVStream* stream = nullptr;
  ~Writer() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format) {
      // Closed first, while the context that points to the file still exists.
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
  // Sends one frame, or the end signal when `in` is null, then writes the packets that are ready.
  // An encoder may hold frames back, so a call can write none or several.
  bool drain(AVFrame* in) {
    if (avcodec_send_frame(codec, in) < 0) return false;
    while (true) {
      const int got = avcodec_receive_packet(codec, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) return false;
      // Set before the rescale, which converts it too: at 30 fps and a stream time base of
      // 1/15360, duration 1 becomes 512 and pts 2 becomes 1024.
      if (packet->duration == 0) packet->duration = 1;  // one frame, so the container knows the end
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }
};

}  // namespace

std::expected<void, std::string> write_clip(const std::string& path, const ClipSpec& spec) {
  av_log_set_level(AV_LOG_ERROR);
  Writer w;
  if (avformat_alloc_output_context2(&w.format, nullptr, nullptr, path.c_str()) < 0 || !w.format)
    return std::unexpected("no container for " + path);
  const AVCodec* encoder = avcodec_find_encoder_by_name(spec.codec.c_str());
  if (!encoder) return std::unexpected("no encoder " + spec.codec);
  w.stream = avformat_new_stream(w.format, nullptr);
  w.codec = avcodec_alloc_context3(encoder);
  if (!w.stream || !w.codec) return std::unexpected("out of memory");
  const bool raw = spec.codec == "rawvideo";
  const AVPixelFormat pixels = raw ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUV420P;
  w.codec->width = int(spec.width);
  w.codec->height = int(spec.height);
  w.codec->pix_fmt = pixels;
  // One tick is one frame, which lets the loop below use the frame index as pts.
  w.codec->time_base = AVRational{1, spec.fps};
  w.codec->framerate = AVRational{spec.fps, 1};
  w.codec->gop_size = 12;
  w.codec->colorspace = AVCOL_SPC_BT709;
  w.codec->color_range = AVCOL_RANGE_MPEG;
  w.codec->thread_count = 1;
  if (spec.codec == "libx264") av_opt_set(w.codec->priv_data, "preset", "ultrafast", 0);
  if (spec.codec == "libvpx-vp9") {
    av_opt_set(w.codec->priv_data, "deadline", "realtime", 0);
    av_opt_set_int(w.codec->priv_data, "cpu-used", 8, 0);
  }
  // Such containers store the codec's headers once for the whole file; the encoder must know this
  // before it is opened.
  if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(w.codec, encoder, nullptr) < 0) return std::unexpected("can't open encoder " + spec.codec);
  if (avcodec_parameters_from_context(w.stream->codecpar, w.codec) < 0) return std::unexpected("codec parameters");
  // Only a request: writing the header may choose another time base, so `drain` reads the stream's
  // value for each packet.
  w.stream->time_base = w.codec->time_base;
  w.stream->avg_frame_rate = w.codec->framerate;
  if (spec.rotation != 0) {
    // Nine 32-bit values, attached before the header is written so that the container can store
    // them.
    auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(w.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * 4));
    if (!matrix) return std::unexpected("out of memory");
    // Set with a clockwise angle; read back (av_display_rotation_get) as the counter-clockwise
    // angle that undoes it.
    av_display_rotation_set(matrix, double(spec.rotation));
  }
  if (!(w.format->oformat->flags & AVFMT_NOFILE) && avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
    return std::unexpected("can't write " + path);
  if (avformat_write_header(w.format, nullptr) < 0) return std::unexpected("can't write the header of " + path);
  w.frame = av_frame_alloc();
  w.packet = av_packet_alloc();
  w.frame->format = pixels;
  w.frame->width = w.codec->width;
  w.frame->height = w.codec->height;
  if (av_frame_get_buffer(w.frame, 0) < 0) return std::unexpected("out of memory");
  if (!raw) {
    w.sws = sws_getContext(w.codec->width, w.codec->height, AV_PIX_FMT_BGRA, w.codec->width, w.codec->height,
                           pixels, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!w.sws) return std::unexpected("can't convert pixels");
    // Full-range RGB in, limited-range BT.709 out. This has to agree with the colour tags set on
    // the codec, or players would show wrong colours. The two 1 << 16 values are 1.0 in fixed
    // point: contrast and saturation stay as they are.
    sws_setColorspaceDetails(w.sws, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0,
                             0, 1 << 16, 1 << 16);
  }
  std::vector<uint8_t> bgra(size_t(spec.width) * spec.height * 4);
  for (int i = 0; i < spec.frames; ++i) {
    // Cleared so that a callback painting only part of a frame doesn't leave the last one showing.
    // The callback must keep the vector's size, as the code below reads all rows.
    std::fill(bgra.begin(), bgra.end(), uint8_t(0));
    if (spec.paint) spec.paint(i, bgra);
    // The encoder may still refer to the previous buffer; this provides a new one in that case.
    if (av_frame_make_writable(w.frame) < 0) return std::unexpected("out of memory");
    if (raw) {
      // Copied by row because the frame's rows may be padded: 15 pixels take 60 bytes, while
      // `linesize` may be 64.
      for (uint32_t y = 0; y < spec.height; ++y)
        std::memcpy(w.frame->data[0] + size_t(y) * w.frame->linesize[0], bgra.data() + size_t(y) * spec.width * 4,
                    size_t(spec.width) * 4);
    } else {
      const uint8_t* src[4] = {bgra.data(), nullptr, nullptr, nullptr};
      const int stride[4] = {int(spec.width * 4), 0, 0, 0};
      sws_scale(w.sws, src, stride, 0, int(spec.height), w.frame->data, w.frame->linesize);
    }
    w.frame->pts = i;
    if (!w.drain(w.frame)) return std::unexpected("can't encode frame " + std::to_string(i));
  }
  if (!w.drain(nullptr)) return std::unexpected("can't finish encoding");
  if (av_write_trailer(w.format) < 0) return std::unexpected("can't finish " + path);
  return {};
}

}  // namespace media
