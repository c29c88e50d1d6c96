#include "tags/formats/ogg/OggDecoder.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/FileUtils.h"
#include "base/SafeReplace.h"
#include "base/SaveIo.h"
#include "base/StdioFile.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "tags/formats/ogg/OggCommentRewriter.h"

using Corvanta::TagResult::kCannotOpen;
using Corvanta::TagResult::kCannotRead;
using Corvanta::TagResult::kSaved;
using Corvanta::TagResult::kWriteFailed;

namespace {

using Corvanta::StdioFile;

int32_t clampToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= double(INT32_MAX)) return INT32_MAX;
  if (v <= double(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(v);  // truncated toward zero
}

bool rewrittenByDecoder(const std::string_view comment, const std::wstring& name,
                        const VorbisFields& f) {
  // The system's own keys are always written anew from the decoder, so a
  // file never carries two copies of them.
  for (const std::string_view key : {kAnalysisKey, kFingerprintKey, kExtDataKey, kZyntKey})
    if (nameIsKey(name, key)) return true;
  if (f.changed)
    for (const VorbisTextKey& k : vorbisTextKeys)
      if (nameIsKey(name, k.key)) return !f.keepsComments(k.field);
  return f.imageChanged && isCoverArtComment(comment);
}

void addTag(vorbis_comment& vc, std::string_view key, std::string_view value) {
  const std::string k(key.substr(0, key.size() - 1));  // without the "="
  const std::string v(value);
  vorbis_comment_add_tag(&vc, k.c_str(), v.c_str());
}

// Empties the comment list and fills it with the decoder's comments (in
// write order) followed by the kept comments of the file.
void rebuildComments(vorbis_comment& vc, const VorbisFields& f) {
  std::vector<std::string> kept;
  for (int i = 0; i < vc.comments; ++i) {
    if (!vc.user_comments[i]) continue;
    const std::string_view text = commentBytes(vc.user_comments[i], vc.comment_lengths[i]);
    if (rewrittenByDecoder(text, commentName(text), f)) continue;
    kept.emplace_back(text);
  }
  vorbis_comment_clear(&vc);
  vorbis_comment_init(&vc);

  if (f.changed) {
    for (const VorbisTextKey& k : vorbisTextKeys) {
      const std::wstring& value = f.*k.field;
      // Repeated comments of a field that was not changed are kept as they are.
      if (!value.empty() && !f.keepsComments(k.field))
        addTag(vc, k.key, Corvanta::toUTF8StringOrEmpty(value.c_str()));
    }
  }
  if (f.imageChanged && !f.coverArt.empty()) addTag(vc, kCoverArtKey, f.coverArt);
  if (!f.extDataText.empty()) addTag(vc, kExtDataKey, f.extDataText);
  if (f.analysisData) addTag(vc, kAnalysisKey, bufferText(f.analysisData.get(), f.analysisLength));
  if (f.fingerprintData)
    addTag(vc, kFingerprintKey, bufferText(f.fingerprintData.get(), f.fingerprintLength));
  if (!f.zyntText.empty()) addTag(vc, kZyntKey, f.zyntText);

  for (const std::string& c : kept) {
    const size_t eq = c.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = c.substr(0, eq);
    vorbis_comment_add_tag(&vc, key.c_str(), c.c_str() + eq + 1);
  }
}

}  // namespace

OggDecoder::OggDecoder(const std::wstring& path) : VorbisCommentDecoder(kFormatOgg, path) {
  FILE* file = Corvanta::wfopen(path.c_str(), L"rb");
  if (!file) return;
  OggVorbis_File vf;
  if (ov_open(file, &vf, nullptr, 0) != 0) {  // the file stays ours on failure
    std::fclose(file);
    return;
  }
  struct Clear {
    OggVorbis_File* vf;
    ~Clear() { ov_clear(vf); }  // also closes the file
  } clear{&vf};

  if (const vorbis_comment* vc = ov_comment(&vf, -1)) {
    for (int i = 0; i < vc->comments; ++i) {
      if (!vc->user_comments[i]) break;
      applyVorbisComment(fields, false, RepeatedSystemKey::takeFirst, vc->user_comments[i],
                         vc->comment_lengths[i]);
    }
  }
  const double total = ov_time_total(&vf, -1);
  fields.seconds = total == OV_EINVAL ? 0 : clampToInt32(total);
  const long rate = ov_bitrate(&vf, -1);
  fields.bitrate = rate == OV_EINVAL ? 0 : clampToInt32(double(rate));
  if (const vorbis_info* info = ov_info(&vf, -1)) fields.channels = info->channels;
}

std::unique_ptr<Corvanta::TagWriter> OggDecoder::create(const std::wstring& path) {
  return std::make_unique<OggDecoder>(path);
}

int32_t OggDecoder::savePendingChanges(bool keepTimes) {
  return savePendingChangesTo(std::wstring(), keepTimes);
}

int32_t OggDecoder::savePendingChangesTo(const std::wstring& target, bool keepTimes) {
  const std::wstring& path = fields.path;
  const bool toTarget = !target.empty() && target != path && !Corvanta::sameFile(target, path);
  if (toTarget && !Corvanta::makeDirectories(target)) return kCannotOpen;
  const Corvanta::SavedFileTime savedTime(path);
  // Held from the read below to the commit: no other run writes it between.
  std::optional<Corvanta::FileLock> lock;
  if (!toTarget) {
    lock.emplace(path);
    if (!lock->held()) return Corvanta::TagResult::forLock(*lock, kCannotRead);
  }

  StdioFile in(Corvanta::wfopen(path.c_str(), L"rb"));
  if (!in) return kCannotRead;

  // In place the stream goes into a temporary file beside the file, which
  // then takes the file's place; it removes itself on every failure.
  Corvanta::SafeReplace replacement(path);
  if (!toTarget && !replacement.create()) return kWriteFailed;
  StdioFile out(toTarget ? Corvanta::wfopen(target.c_str(), L"wb")
                         : Corvanta::saveio::stream(::dup(replacement.descriptor()), "wb"));
  if (!out) return kWriteFailed;
  // A half-written target is never left behind.
  auto fail = [&](int32_t code) {
    out.close();
    if (toTarget) Corvanta::wunlink(target.c_str());
    return code;
  };

  std::unique_ptr<RewriterState> state = rewriterNew();
  if (rewriterOpen(*state, in.get()) != 0) return fail(kCannotRead);
  rebuildComments(*rewriterComments(*state), fields);
  if (rewriterWrite(*state, out.get()) != 0) return fail(kWriteFailed);
  rewriterFree(std::move(state));

  const int written = toTarget ? fileno(out.get()) : replacement.descriptor();
  if (std::fflush(out.get()) != 0 || Corvanta::saveio::fsync(written) != 0)
    return fail(kWriteFailed);
  if (!out.close()) return fail(kWriteFailed);
  in.close();
  if (toTarget) return kSaved;
  if (!replacement.commit()) return kWriteFailed;
  if (keepTimes) savedTime.restore();
  return kSaved;
}
