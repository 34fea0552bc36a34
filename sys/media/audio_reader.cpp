/*
 * Turns a source's best audio stream into interleaved 16-bit samples, decoded on demand. `read`
 * calls `Impl::more` until `pending` holds enough; `more` takes a frame from the decoder, feeds it
 * packets when it asks for input, and passes frames through `convert`. The end has two stages:
 * `drained` is set once the decoder got its flush, `flushed` once the resampler's tail was
 * requested, and `seek` resets both together with the buffer. A reader has a single position, so
 * calls on it must not overlap.
 */
#include <algorithm>

#include "sys/media/media.h"
#include "sys/media/open_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace media {

struct AudioReader::Impl {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  uint32_t channels = 0;
  bool drained = false, flushed = false;
  std::vector<int16_t> pending;  // converted samples not yet handed out
  // Samples at the front of `pending` already handed out; never more than its size.
  size_t taken = 0;

  // These calls accept null pointers, so an `open` that fails half-way cleans up through here too.
  ~Impl() {
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  // Converts `in` (or the resampler's tail when null) onto `pending`.
  std::expected<void, std::string> convert(const AVFrame* in) {
    // An upper bound in frames, which includes what the resampler still holds from earlier input.
    const int room = swr_get_out_samples(swr, in ? in->nb_samples : 0);
    if (room < 0) return std::unexpected("can't convert this audio");
    // One frame more than the bound, matching `room + 1` below, so the buffer has space even when
    // `room` is 0.
    std::vector<int16_t> out(size_t(room) * channels + channels);
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const int got = swr_convert(swr, planes, room + 1, in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                in ? in->nb_samples : 0);
    if (got < 0) return std::unexpected("can't convert this audio: " + av_text(got));
    // `got` counts frames, not samples: 480 frames of 2 channels append 960 values.
    pending.insert(pending.end(), out.begin(), out.begin() + ptrdiff_t(got) * channels);
    return {};
  }

  // Decodes until `pending` holds more samples; false at the very end.
  std::expected<bool, std::string> more() {
    while (true) {
      const int got = avcodec_receive_frame(codec, frame);
      if (got == 0) {
        auto converted = convert(frame);
        av_frame_unref(frame);
        if (!converted) return std::unexpected(converted.error());
        // True even if the resampler gave no samples yet; `read` checks the amount and asks again.
        return true;
      }
      if (got == AVERROR_EOF) {
        // The decoder is empty, but rate conversion may have left samples in the resampler, so one
        // extra round collects them with a null input.
        if (flushed) return false;
        flushed = true;
        auto converted = convert(nullptr);
        if (!converted) return std::unexpected(converted.error());
        return true;
      }
      if (got != AVERROR(EAGAIN)) return std::unexpected("can't decode this audio: " + av_text(got));
      if (drained) return false;
      // This may feed nothing, for example when the packet belongs to another stream; the loop
      // then simply tries again.
      if (auto fed = feed_decoder(format, codec, packet, stream, drained, "audio"); !fed)
        return std::unexpected(fed.error());
    }
  }
};

AudioReader::AudioReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioReader::~AudioReader() = default;

std::expected<std::unique_ptr<AudioReader>, std::string> AudioReader::open(const Source& source) {
  auto impl = std::make_unique<Impl>();
  auto input = open_input(source);
  if (!input) return std::unexpected(input.error());
  // From here `impl` owns the context, so the error returns below close it.
  impl->format = *input;
  const AVCodec* decoder = nullptr;
  impl->stream = av_find_best_stream(impl->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (impl->stream < 0 || !decoder) return std::unexpected("no playable audio track");
  const AVCodecParameters* par = impl->format->streams[impl->stream]->codecpar;
  impl->codec = avcodec_alloc_context3(decoder);
  if (!impl->codec || avcodec_parameters_to_context(impl->codec, par) < 0) return std::unexpected("can't decode this audio");
  if (const int ready = avcodec_open2(impl->codec, decoder, nullptr); ready < 0)
    return std::unexpected("can't decode this audio: " + av_text(ready));
  const int channels = impl->codec->ch_layout.nb_channels;
  if (channels < 1 || channels > 8 || impl->codec->sample_rate < 1) return std::unexpected("can't decode this audio");
  impl->channels = uint32_t(channels);
  AVChannelLayout out_layout;
  av_channel_layout_default(&out_layout, channels);
  if (swr_alloc_set_opts2(&impl->swr, &out_layout, AV_SAMPLE_FMT_S16, int(RATE), &impl->codec->ch_layout,
                          impl->codec->sample_fmt, impl->codec->sample_rate, 0, nullptr) < 0 ||
      swr_init(impl->swr) < 0)
    return std::unexpected("can't convert this audio");
  impl->packet = av_packet_alloc();
  impl->frame = av_frame_alloc();
  if (!impl->packet || !impl->frame) return std::unexpected("out of memory");
  return std::unique_ptr<AudioReader>(new AudioReader(std::move(impl)));
}

uint32_t AudioReader::channels() const { return impl_->channels; }

std::expected<void, std::string> AudioReader::seek(double t) {
  Impl& m = *impl_;
  const AVStream* s = m.format->streams[m.stream];
  // Seconds to stream ticks: 2.5 with a time base of 1/1000 gives 2500. Negative times count as 0.
  const int64_t target = int64_t(std::max(t, 0.0) / av_q2d(s->time_base));
  if (av_seek_frame(m.format, m.stream, target, AVSEEK_FLAG_BACKWARD) < 0) return std::unexpected("can't seek in this audio");
  // Decoder and resampler both hold sound from before the jump; without these two resets it would
  // be heard at the new position.
  avcodec_flush_buffers(m.codec);
  swr_init(m.swr);
  m.drained = m.flushed = false;
  m.pending.clear();
  m.taken = 0;
  return {};  // playback goes on from the packet at or before `t`
}

std::expected<std::vector<int16_t>, std::string> AudioReader::read(size_t frames) {
  Impl& m = *impl_;
  const size_t want = frames * m.channels;
  while (m.pending.size() - m.taken < want) {
    auto more = m.more();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
  }
  const size_t n = std::min(want, m.pending.size() - m.taken);
  std::vector<int16_t> out(m.pending.begin() + ptrdiff_t(m.taken), m.pending.begin() + ptrdiff_t(m.taken + n));
  m.taken += n;
  // Dropping the used front shifts the rest of the buffer, so it waits until more than 65536
  // samples have been handed out.
  if (m.taken > (1u << 16)) {
    m.pending.erase(m.pending.begin(), m.pending.begin() + ptrdiff_t(m.taken));
    m.taken = 0;
  }
  return out;
}

}  // namespace media
