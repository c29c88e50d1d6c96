/*
 * Turns one audio file into mono float samples at 22050 Hz through FFmpeg and counts the packets
 * that decode well or badly. open picks the stream and sets up the codec; run then reads packets,
 * and drain takes the frames out of the decoder. With a sink, resample averages the channels
 * directly or through swresample, deliver halves the rate when halving_ is set, and hand counts
 * and pushes the result. The resampler and the half-band filter hold samples between frames, so
 * flushResampler must run before their setup changes and at the end. Without a sink, frames are
 * only decoded and counted.
 */
#include "Decoder.h"

#include <algorithm>
#include <type_traits>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libswresample/swresample.h>
}

namespace dareroz {

namespace {

// Only the containers and codecs of the supported file kinds are opened, so
// a hostile file cannot reach the rest of FFmpeg's demuxers and decoders.
constexpr const char* kFormats = "mp3,mov,flac,ogg,wav";

// A second gate after the container list: a container such as MP4 can carry many codecs, and a
// stream outside this list makes open fail.
bool supportedCodec(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_VORBIS:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F64LE:
      return true;
    default:
      return false;
  }
}

constexpr int kMaxChannels = 64;

}  // namespace

// Each overload calls FFmpeg's own release function, which a plain delete could not replace. These
// functions null the pointer they are given, here just the local copy p.
void Decoder::Free::operator()(AVFormatContext* p) const { avformat_close_input(&p); }
void Decoder::Free::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void Decoder::Free::operator()(AVPacket* p) const { av_packet_free(&p); }
void Decoder::Free::operator()(AVFrame* p) const { av_frame_free(&p); }
void Decoder::Free::operator()(SwrContext* p) const { swr_free(&p); }

// Either allocation may give null; open checks for it, since a constructor has no result to
// return.
Decoder::Decoder() : packet_(av_packet_alloc()), frame_(av_frame_alloc()) {}

Decoder::~Decoder() = default;

bool Decoder::open(const std::string& path) {
  if (!packet_ || !frame_) return false;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", kFormats, 0);
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* raw = nullptr;
  // The "file:" prefix keeps a name with a colon from being read as a URL.
  const std::string url = "file:" + path;
  const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
  // FFmpeg leaves the entries it did not use in the dictionary, so it is freed on success and
  // failure alike. After a failed open, FFmpeg has already released the context, and raw must not
  // be handed to format_.
  av_dict_free(&options);
  if (opened < 0) return false;
  format_.reset(raw);
  // Containers whose header already names the rate and channels need no
  // probing decode of their first packets.
  bool described = raw->nb_streams > 0;
  for (unsigned i = 0; i < raw->nb_streams; ++i) {
    const AVCodecParameters* p = raw->streams[i]->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_AUDIO &&
        (p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0))
      described = false;
  }
  // A container that shows no streams after its header is probed as well, because described starts
  // out false for it.
  if (!described && avformat_find_stream_info(raw, nullptr) < 0) return false;

  stream_ = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream_ < 0) return false;
  const AVCodecParameters* par = raw->streams[stream_]->codecpar;
  // Only the chosen stream is tested: if its codec is not listed, the file is refused even when
  // another stream would qualify.
  if (!supportedCodec(par->codec_id)) return false;
  for (unsigned i = 0; i < raw->nb_streams; ++i) {
    if (static_cast<int>(i) != stream_) raw->streams[i]->discard = AVDISCARD_ALL;
  }

  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return false;
  codec_.reset(avcodec_alloc_context3(codec));
  if (!codec_) return false;
  // Carries the stream's setup data into the context; it has to happen before avcodec_open2, which
  // reads it.
  if (avcodec_parameters_to_context(codec_.get(), par) < 0) return false;
  return avcodec_open2(codec_.get(), codec, nullptr) >= 0;
}

void Decoder::run(PcmSink* sink, double maxSeconds) {
  if (!codec_) return;
  double seconds = 0.0;
  // The limit is tested between packets, so the last packet may run past it.
  while (maxSeconds <= 0.0 || seconds < maxSeconds) {
    const int read = av_read_frame(format_.get(), packet_.get());
    if (read < 0) {
      // A damaged container ends the walk; it counts as one failed packet.
      if (read != AVERROR_EOF) ++failed_;
      break;
    }
    if (packet_->stream_index != stream_) {
      av_packet_unref(packet_.get());
      continue;
    }
    // Damaged packets decode to nothing; their time stamps still move the
    // limit on.
    const AVStream* st = format_->streams[stream_];
    // Time counts from the stream's start: with a time base of 1/44100, pts 45125 and start 1025
    // give 1.0 s. The max keeps the clock from going back, and drain adds the length of the
    // decoded frames.
    if (packet_->pts != AV_NOPTS_VALUE) {
      const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
      seconds =
          std::max(seconds, static_cast<double>(packet_->pts - start) * av_q2d(st->time_base));
    }
    const int sent = avcodec_send_packet(codec_.get(), packet_.get());
    av_packet_unref(packet_.get());
    bool ok = sent >= 0;
    // Drained even after a failed send, to empty the decoder for the next packet. A packet that
    // yields no frame yet still counts as good.
    if (!drain(sink, seconds)) ok = false;
    if (ok)
      ++good_;
    else
      ++failed_;
  }
  // A null packet makes the decoder release the frames it still holds; this tail changes neither
  // packet count.
  if (avcodec_send_packet(codec_.get(), nullptr) >= 0) drain(sink, seconds);
  if (sink) flushResampler(sink);
}

bool Decoder::drain(PcmSink* sink, double& seconds) {
  bool ok = true;
  for (;;) {
    const int r = avcodec_receive_frame(codec_.get(), frame_.get());
    // EAGAIN means the decoder wants another packet, EOF that it is fully drained. Both are normal
    // ends, but ok still remembers a damaged frame seen earlier in the loop.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return ok;
    if (r < 0) return false;
    AVFrame* f = frame_.get();
    if (f->decode_error_flags != 0 || (f->flags & AV_FRAME_FLAG_CORRUPT) != 0) ok = false;
    if (f->sample_rate > 0 && f->nb_samples > 0)
      seconds += static_cast<double>(f->nb_samples) / f->sample_rate;
    if (sink && !resample(sink, f)) ok = false;
    av_frame_unref(f);
  }
}

bool Decoder::resample(PcmSink* sink, const AVFrame* f) {
  if (f->nb_samples <= 0) return true;
  const int channels = f->ch_layout.nb_channels;
  // mixDown divides by the channel count, so zero must be turned away here. The false return makes
  // the packet count as failed.
  if (channels < 1 || channels > kMaxChannels || f->sample_rate < 1000 || f->sample_rate > 1000000)
    return false;

  // At the analysis rate or twice it, the common sample formats are
  // averaged here, and no resampler is needed.
  const bool direct =
      (f->sample_rate == kSampleRate || f->sample_rate == 2 * kSampleRate) && mixDown(f, nullptr);
  if (direct) {
    // Averaging keeps no state, so a new sample format or channel count at the same rate needs no
    // reset. The flush comes before halving_ changes, because the old tail must leave by the old
    // path.
    if (swr_ || directRate_ != f->sample_rate) {
      flushResampler(sink);
      swr_.reset();
      swrFormat_ = -1;
      directRate_ = f->sample_rate;
      halving_ = f->sample_rate == 2 * kSampleRate;
    }
    mono_.resize(static_cast<size_t>(f->nb_samples));
    mixDown(f, mono_.data());
    deliver(sink, f->nb_samples);
    return true;
  }

  if (!swr_ || swrFormat_ != f->format || swrRate_ != f->sample_rate || swrChannels_ != channels) {
    flushResampler(sink);
    swr_.reset();
    // Makes a later directly averaged frame see a changed rate and flush this resampler first.
    directRate_ = 0;
    // The channels are averaged into one before resampling, so only one
    // channel goes through the filter.
    AVChannelLayout in;
    av_channel_layout_default(&in, channels);
    AVChannelLayout out = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* raw = nullptr;
    // Twice the analysis rate is halved by the decimator; other rates go
    // through the resampler.
    halving_ = f->sample_rate == 2 * kSampleRate;
    const int outRate = halving_ ? f->sample_rate : kSampleRate;
    const int made =
        swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_FLT, outRate, &in,
                            static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (made < 0 || !raw) return false;
    swr_.reset(raw);
    const std::vector<double> average(static_cast<size_t>(channels), 1.0 / channels);
    // The matrix must be set before swr_init; with four channels each weighs 0.25.
    if (swr_set_matrix(raw, average.data(), channels) < 0 || swr_init(raw) < 0) {
      swr_.reset();
      return false;
    }
    swrFormat_ = f->format;
    swrRate_ = f->sample_rate;
    swrChannels_ = channels;
  }

  // An upper bound that includes samples held back earlier; n below is the true count.
  const int capacity = swr_get_out_samples(swr_.get(), f->nb_samples);
  if (capacity < 0) return false;
  mono_.resize(static_cast<size_t>(capacity));
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(mono_.data())};
  const int n = swr_convert(swr_.get(), out, capacity,
                            const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  if (n < 0) return false;
  deliver(sink, n);
  return true;
}

// For 16-bit stereo, 16384 and 0 give (16384 + 0) x 0.5 / 32768 = 0.25.
bool Decoder::mixDown(const AVFrame* f, float* out) {
  const int channels = f->ch_layout.nb_channels;
  const int n = f->nb_samples;
  const float scale = 1.0f / static_cast<float>(channels);
  // Planar formats add plane after plane; packed ones add every channel's
  // sample of a frame.
  auto planar = [&](auto* sample, float unit) {
    using T = std::remove_pointer_t<decltype(sample)>;
    if (channels == 2) {
      const T* __restrict left = reinterpret_cast<const T*>(f->extended_data[0]);
      const T* __restrict right = reinterpret_cast<const T*>(f->extended_data[1]);
      const float k = 0.5f * unit;
      for (int i = 0; i < n; ++i)
        out[i] = (static_cast<float>(left[i]) + static_cast<float>(right[i])) * k;
      return;
    }
    for (int i = 0; i < n; ++i) out[i] = 0.0f;
    for (int c = 0; c < channels; ++c) {
      const T* __restrict in = reinterpret_cast<const T*>(f->extended_data[c]);
      for (int i = 0; i < n; ++i) out[i] += static_cast<float>(in[i]);
    }
    for (int i = 0; i < n; ++i) out[i] *= scale * unit;
  };
  auto packed = [&](auto* sample, float unit) {
    using T = std::remove_pointer_t<decltype(sample)>;
    const T* __restrict in = reinterpret_cast<const T*>(f->extended_data[0]);
    if (channels == 2) {
      const float k = 0.5f * unit;
      for (int i = 0; i < n; ++i)
        out[i] = (static_cast<float>(in[2 * i]) + static_cast<float>(in[2 * i + 1])) * k;
      return;
    }
    for (int i = 0; i < n; ++i) {
      float sum = 0.0f;
      for (int c = 0; c < channels; ++c) sum += static_cast<float>(in[i * channels + c]);
      out[i] = sum * scale * unit;
    }
  };
  switch (f->format) {
    case AV_SAMPLE_FMT_FLTP:
      // The null pointer only passes the sample type to the lambda and is never read.
      if (out) planar(static_cast<float*>(nullptr), 1.0f);
      return true;
    case AV_SAMPLE_FMT_FLT:
      if (out) packed(static_cast<float*>(nullptr), 1.0f);
      return true;
    case AV_SAMPLE_FMT_S16P:
      if (out) planar(static_cast<int16_t*>(nullptr), 1.0f / 32768.0f);
      return true;
    case AV_SAMPLE_FMT_S16:
      if (out) packed(static_cast<int16_t*>(nullptr), 1.0f / 32768.0f);
      return true;
    case AV_SAMPLE_FMT_S32P:
      if (out) planar(static_cast<int32_t*>(nullptr), 1.0f / 2147483648.0f);
      return true;
    case AV_SAMPLE_FMT_S32:
      if (out) packed(static_cast<int32_t*>(nullptr), 1.0f / 2147483648.0f);
      return true;
    default:
      // Other formats, such as unsigned 8-bit, go through swresample even at a matching rate.
      return false;
  }
}

void Decoder::flushResampler(PcmSink* sink) {
  if (!swr_ && !directRate_) return;
  const int capacity = swr_ ? swr_get_out_samples(swr_.get(), 0) : 0;
  if (capacity > 0) {
    mono_.resize(static_cast<size_t>(capacity));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(mono_.data())};
    // Null input asks for the delayed tail. It goes out before the half-band flush, since it may
    // have to pass through that filter too.
    const int n = swr_convert(swr_.get(), out, capacity, nullptr, 0);
    if (n > 0) deliver(sink, n);
  }
  if (halving_) {
    halved_.clear();
    halfBand_.flush(halved_);
    hand(sink, halved_.data(), halved_.size());
    // A fresh filter keeps old samples out of whatever is decoded next.
    halfBand_ = HalfBandDecimator();
  }
}

void Decoder::deliver(PcmSink* sink, int outSamples) {
  if (outSamples <= 0) return;
  if (!halving_) {
    hand(sink, mono_.data(), static_cast<size_t>(outSamples));
    return;
  }
  halved_.clear();
  halfBand_.push(mono_.data(), static_cast<size_t>(outSamples), halved_);
  hand(sink, halved_.data(), halved_.size());
}

void Decoder::hand(PcmSink* sink, const float* samples, size_t count) {
  if (count == 0) return;
  // Counted after any halving, so samplesOut_ / 22050 is the length in seconds handed on.
  samplesOut_ += static_cast<int64_t>(count);
  sink->push(samples, count);
}

}  // namespace dareroz
