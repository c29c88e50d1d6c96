/*
 * Reads a FLAC file's metadata in one pass over libFLAC's block chain, inside the constructor.
 * Comments go straight into the shared fields through applyVorbisComment, while the sample rate
 * and sample count are held back until the walk ends and then give duration and bit rate. An early
 * return or an exception leaves fields with whatever was set by then.
 */
#include "tags/formats/flac/FLACDecoder.h"

#include <sys/stat.h>

#include <climits>

#include "base/Log.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "tags/formats/flac/FLACChain.h"

FLACDecoder::FLACDecoder(const std::wstring& path) : VorbisCommentDecoder(kFormatFLAC, path) {
  try {
    FLACChain chain(FLAC__metadata_chain_new());
    if (!chain) return;
    const std::string utf8 = Corvanta::toUTF8String(path);
    if (!FLAC__metadata_chain_read(chain.get(), utf8.c_str())) return;
    FLACIterator iterator(FLAC__metadata_iterator_new());
    if (!iterator) return;
    FLAC__metadata_iterator_init(iterator.get(), chain.get());

    uint32_t sampleRate = 0;
    uint64_t totalSamples = 0;
    do {
      const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(iterator.get());
      // In a do-while, continue jumps to the condition, so the iterator still advances.
      if (!block) continue;
      if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
        const FLAC__StreamMetadata_VorbisComment& vc = block->data.vorbis_comment;
        for (uint32_t i = 0; i < vc.num_comments; ++i) {
          const FLAC__StreamMetadata_VorbisComment_Entry& e = vc.comments[i];
          // The length is passed on as int32_t, so an entry beyond that range is skipped rather
          // than turned negative.
          if (e.length > uint32_t(INT32_MAX)) continue;
          applyVorbisComment(fields, true, RepeatedSystemKey::takeLast,
                             reinterpret_cast<const char*>(e.entry), int32_t(e.length));
        }
      } else if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
        sampleRate = block->data.stream_info.sample_rate;
        totalSamples = block->data.stream_info.total_samples;
        fields.channels = int32_t(block->data.stream_info.channels);
      }
    } while (FLAC__metadata_iterator_next(iterator.get()));
    iterator.reset();
    chain.reset();

    if (sampleRate > 0) {
      // Whole seconds, rounded down: 1,000,000 samples at 44,100 Hz give 22.
      const uint64_t seconds = totalSamples / sampleRate;
      fields.seconds = seconds > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(seconds);
      struct stat status {};
      if (fields.seconds > 0 && Corvanta::wstat(path.c_str(), &status) == 0) {
        // An average over the whole file, metadata included: 30,000,000 bytes over 240 seconds
        // give 1,000,000 bits per second. The check for a positive duration above keeps this from
        // dividing by zero.
        const int64_t bitrate = int64_t(status.st_size) * 8 / fields.seconds;
        fields.bitrate = bitrate > INT32_MAX ? INT32_MAX : int32_t(bitrate);
      }
    }
  } catch (...) {
    Corvanta::logException(L"FLACDecoder::FLACDecoder");
  }
}

std::unique_ptr<Corvanta::TagWriter> FLACDecoder::create(const std::wstring& path) {
  return std::make_unique<FLACDecoder>(path);
}

int32_t FLACDecoder::savePendingChangesTo(const std::wstring&, bool) {
  return Corvanta::TagResult::kNoTargetSave;
}
