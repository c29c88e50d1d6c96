#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HalfBand.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace dareroz {

// Receives the decoded audio as mono float samples at Decoder::kSampleRate.
class PcmSink {
 public:
  virtual ~PcmSink() = default;
  virtual void push(const float* samples, size_t count) = 0;
};

// Opens one audio file of a supported kind (MP3, MP4/AAC or ALAC, FLAC, Ogg
// Vorbis, WAV) and decodes its best audio stream, counting the packets that
// decode cleanly and those that fail.
class Decoder {
 public:
  static constexpr int kSampleRate = 22050;

  Decoder();
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // False when the file cannot be opened or holds no supported audio stream.
  bool open(const std::string& path);

  // Decodes until the end, or until maxSeconds of audio have been decoded
  // (0: no limit). With a sink, the audio is resampled and handed to it.
  void run(PcmSink* sink, double maxSeconds);

  int64_t goodPackets() const { return good_; }
  int64_t failedPackets() const { return failed_; }
  int64_t samplesOut() const { return samplesOut_; }

 private:
  struct Free {
    void operator()(AVFormatContext* p) const;
    void operator()(AVCodecContext* p) const;
    void operator()(AVPacket* p) const;
    void operator()(AVFrame* p) const;
    void operator()(SwrContext* p) const;
  };

  // Decodes what the decoder holds; false when a frame came out damaged or
  // the decoder reported an error.
  bool drain(PcmSink* sink, double& seconds);
  bool resample(PcmSink* sink, const AVFrame* frame);
  void flushResampler(PcmSink* sink);
  // Averages the channels of a frame into out; false (out untouched) for a
  // sample format it does not know. A null out only asks.
  static bool mixDown(const AVFrame* frame, float* out);
  void deliver(PcmSink* sink, int outSamples);
  void hand(PcmSink* sink, const float* samples, size_t count);

  std::unique_ptr<AVFormatContext, Free> format_;
  std::unique_ptr<AVCodecContext, Free> codec_;
  std::unique_ptr<AVPacket, Free> packet_;
  std::unique_ptr<AVFrame, Free> frame_;
  std::unique_ptr<SwrContext, Free> swr_;
  int stream_ = -1;
  // What the resampler was set up for.
  int swrFormat_ = -1;
  int swrRate_ = 0;
  int swrChannels_ = 0;
  std::vector<float> mono_;
  bool halving_ = false;
  int directRate_ = 0;  // the rate of frames averaged without the resampler
  HalfBandDecimator halfBand_;
  std::vector<float> halved_;
  int64_t good_ = 0;
  int64_t failed_ = 0;
  int64_t samplesOut_ = 0;
};

}  // namespace dareroz
