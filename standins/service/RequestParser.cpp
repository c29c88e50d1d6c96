#include "RequestParser.h"

#include "base/WideString.h"
#include "library/Fingerprint.h"
#include "library/MusicData.h"

using namespace Corvanta;

namespace {

class Parser {
 public:
  Parser(RequestInput& in, std::string* problem) : in_(in), problem_(problem) {}

  bool fail(const std::string& why) {
    if (problem_->empty()) *problem_ = why;
    error_ = true;
    return false;
  }
  // A read that ran short sets error_ without a reason: that is a short
  // request too, and the refusal must say so.
  bool ok() {
    if (error_ || in_.failed()) return fail("Short request");
    return true;
  }

  int byte() { return in_.readByte(&error_); }
  int shortValue() { return in_.readShort(&error_); }
  int intValue() { return in_.readInt(&error_); }
  void longValue() { in_.readLong(&error_); }
  void utf() { in_.readUTF(scratch_, &error_); }
  void bytes(size_t n) {
    unsigned char skip[64];
    while (n > 0 && !error_) {
      size_t take = std::min(n, sizeof skip);
      in_.readBytes(skip, take, &error_);
      n -= take;
    }
  }
  bool count(int& n) {
    n = intValue();
    if (!ok()) return false;
    if (n < 0 || n > kMaxRequestEntries) return fail("Bad count " + std::to_string(n));
    return true;
  }

  // The song description of the lookups and metadata requests (version 4).
  bool songBody() {
    int version = byte();
    if (!ok()) return false;
    if (version != 4) return fail("Bad song body version " + std::to_string(version));
    shortValue();
    int flags = byte();
    for (int bit : {0x01, 0x02, 0x04, 0x08}) {
      if (flags & bit) utf();
    }
    if (flags & 0x10) bytes(20);
    if (flags & 0x20) bytes(20);
    if (flags & 0x40) utf();
    if (flags & 0x80) bytes(16);
    shortValue();
    for (int i = 0; i < 4; ++i) utf();
    intValue();
    if (in_.readBool(&error_)) {
      if (!ok()) return false;
      Fingerprint::read(in_, &error_);
      if (error_) return fail("Bad fingerprint");
    }
    if (in_.readBool(&error_)) shortsOf(MusicData::kAnalysisCount);
    return ok();
  }
  void shortsOf(int n) {
    for (int i = 0; i < n && !error_; ++i) shortValue();
  }

  bool lookupBody() {  // version-11 lookups
    longValue();
    int n;
    if (!count(n)) return false;
    for (int i = 0; i < n; ++i) {
      if (!songBody()) return false;
    }
    return ok();
  }
  bool intList() {
    int n;
    if (!count(n)) return false;
    for (int i = 0; i < n && !error_; ++i) intValue();
    return ok();
  }
  bool utfList() {
    int n;
    if (!count(n)) return false;
    for (int i = 0; i < n && !error_; ++i) utf();
    return ok();
  }
  bool rapidNames() {
    longValue();
    int groups;
    if (!count(groups)) return false;
    for (int g = 0; g < groups; ++g) {
      utf();
      int songs;
      if (!count(songs)) return false;
      for (int s = 0; s < songs && !error_; ++s) {
        utf();
        intValue();
        utf();
      }
      if (!ok()) return false;
    }
    return ok();
  }
  bool zynts() {
    int n;
    if (!count(n)) return false;
    for (int i = 0; i < n && !error_; ++i) bytes(16);
    return ok();
  }
  bool feedback() {
    int length = intValue();
    if (!ok()) return false;
    if (length < 0 || static_cast<uint64_t>(length) > in_.remainingBytes()) {
      return fail("Bad feedback length " + std::to_string(length));
    }
    bytes(static_cast<size_t>(length));
    return ok();
  }
  bool tagFeedback() {
    int n;
    if (!count(n)) return false;
    for (int i = 0; i < n; ++i) {
      int version = byte();
      if (!ok()) return false;
      if (version != 1) return fail("Bad tag feedback row version " + std::to_string(version));
      intValue();
      intValue();
      utf();
      utf();
      if (!ok()) return false;
    }
    return ok();
  }
  bool metaData() {
    intValue();  // request bits
    int n;
    if (!count(n)) return false;
    for (int i = 0; i < n; ++i) {
      intValue();
      if (!songBody()) return false;
    }
    return ok();
  }

  bool body(const std::string& name) {
    if (name == "SubmitAnalysisRequest" || name == "FPLookupRequest" ||
        name == "SHALookupRequest" || name == "NameLookupRequest") {
      return lookupBody();
    }
    if (name == "SongIDRequest" || name == "ArtistIDRequest") return intList();
    if (name == "RapidNameLookupRequest") return rapidNames();
    if (name == "ZYNTLookupRequest") return zynts();
    if (name == "GenreRequest" || name == "ArtistRequest") return utfList();
    if (name == "FeedbackRequest") return feedback();
    if (name == "TagFeedbackRequest") return tagFeedback();
    if (name == "MetaDataRequest") return metaData();
    return ok();  // UpdateRequest, MusicSourceRequest: the header only
  }

  bool& error() { return error_; }

 private:
  RequestInput& in_;
  std::string* problem_;
  bool error_ = false;
  std::wstring scratch_;
};

}  // namespace

bool parseRequest(RequestInput& in, ServiceRequest& request, std::string* problem) {
  problem->clear();
  request = ServiceRequest{};
  Parser parser(in, problem);
  std::optional<std::wstring> className = readMessageName(in, &parser.error());
  if (!className) return parser.fail("Short request");
  std::optional<std::string> name = shortMessageName(*className);
  const RequestClass* kind = name ? findRequestClass(*name) : nullptr;
  if (kind == nullptr) return parser.fail("Unknown request class " + toUTF8(*className));
  request.name = *name;
  request.version = parser.byte();
  if (!parser.ok()) return false;
  if (request.version != kind->version) {
    return parser.fail("Unsupported version " + std::to_string(request.version) + " of " +
                       request.name);
  }
  request.leadInOffset = in.position();
  switch (kind->leadIn) {
    case RequestLeadIn::kReplyFieldMask:
      request.replyFieldMask = parser.intValue();
      break;
    case RequestLeadIn::kArtistRequest:
      parser.intValue();
      parser.intValue();
      parser.byte();
      parser.byte();
      break;
    case RequestLeadIn::kBoolTrue:
      parser.byte();
      break;
    case RequestLeadIn::kNone:
      break;
  }
  request.hasHeader = kind->hasHeader;
  if (kind->hasHeader && !readRequestHeader(in, request.header, &parser.error())) {
    return parser.fail("Bad request header");
  }
  if (!parser.ok()) return false;
  request.bodyOffset = in.position();
  if (!parser.body(request.name)) return false;
  request.bytes = in.takeCaptured();
  return true;
}
