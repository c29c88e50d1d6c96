#include "service/ServiceMessage.h"

#include <array>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/Log.h"

namespace Corvanta {

namespace {

constexpr std::array<RequestClass, 15> kRequestClasses{{
    {"SubmitAnalysisRequest", 11, RequestLeadIn::kReplyFieldMask, true},
    {"FPLookupRequest", 11, RequestLeadIn::kReplyFieldMask, true},
    {"SHALookupRequest", 11, RequestLeadIn::kReplyFieldMask, true},
    {"NameLookupRequest", 11, RequestLeadIn::kReplyFieldMask, true},
    {"SongIDRequest", 1, RequestLeadIn::kReplyFieldMask, true},
    {"RapidNameLookupRequest", 1, RequestLeadIn::kReplyFieldMask, true},
    {"ZYNTLookupRequest", 1, RequestLeadIn::kNone, true},
    {"GenreRequest", 1, RequestLeadIn::kNone, true},
    {"ArtistRequest", 8, RequestLeadIn::kArtistRequest, true},
    {"ArtistIDRequest", 4, RequestLeadIn::kBoolTrue, true},
    {"FeedbackRequest", 1, RequestLeadIn::kNone, true},
    {"TagFeedbackRequest", 1, RequestLeadIn::kNone, false},
    {"UpdateRequest", 4, RequestLeadIn::kNone, true},
    {"MusicSourceRequest", 7, RequestLeadIn::kNone, true},
    {"MetaDataRequest", 4, RequestLeadIn::kNone, true},
}};

}  // namespace

const RequestClass* findRequestClass(std::string_view shortName) {
  for (const RequestClass& entry : kRequestClasses) {
    if (entry.name == shortName) return &entry;
  }
  return nullptr;
}

void writeMessageName(DataOutput& out, std::string_view shortName) {
  std::string name;
  name.reserve(kServiceClassPrefix.size() + shortName.size());
  name.append(kServiceClassPrefix);
  name.append(shortName);
  out.writeUTF(name);
}

void writeRequestStart(DataOutput& out, std::string_view shortName) {
  const RequestClass* entry = findRequestClass(shortName);
  if (entry == nullptr) throw Exception("Unknown request class: " + std::string(shortName));
  writeMessageName(out, shortName);
  out.writeByte(entry->version);
}

std::optional<std::wstring> readMessageName(DataInput& in, bool* error) {
  std::optional<std::wstring> name = in.readUTF(error);
  if (*error) return std::nullopt;
  return name;
}

bool isMessage(const std::wstring& className, std::string_view shortName) {
  size_t prefix = kServiceClassPrefix.size();
  if (className.size() != prefix + shortName.size()) return false;
  for (size_t i = 0; i < prefix; ++i) {
    if (className[i] != static_cast<wchar_t>(kServiceClassPrefix[i])) return false;
  }
  for (size_t i = 0; i < shortName.size(); ++i) {
    if (className[prefix + i] != static_cast<wchar_t>(shortName[i])) return false;
  }
  return true;
}

std::optional<std::string> shortMessageName(const std::wstring& className) {
  size_t prefix = kServiceClassPrefix.size();
  if (className.size() < prefix) return std::nullopt;
  for (size_t i = 0; i < prefix; ++i) {
    if (className[i] != static_cast<wchar_t>(kServiceClassPrefix[i])) return std::nullopt;
  }
  std::string name;
  name.reserve(className.size() - prefix);
  for (size_t i = prefix; i < className.size(); ++i) {
    wchar_t c = className[i];
    if (c <= 0 || c > 0x7e) return std::nullopt;  // class names are plain ASCII
    name.push_back(static_cast<char>(c));
  }
  return name;
}

ErrorResponse readErrorResponse(DataInput& in, bool* error, const char* versionMessage) {
  ErrorResponse reply;
  int version = in.readByte(error);
  if (version != 1) throw Exception(versionMessage);
  reply.code = in.readByte(error);
  reply.message = in.readUTF(error);
  if (reply.message) logMessage(0, *reply.message);
  reply.value = in.readLong(error);
  return reply;
}

void writeErrorResponse(DataOutput& out, int code, std::wstring_view message, int64_t value) {
  writeMessageName(out, "ErrorResponse");
  out.writeByte(1);
  out.writeByte(static_cast<unsigned char>(code));
  out.writeUTF(message);
  out.writeLong(value);
}

OKResponse readOKResponse(DataInput& in, bool* error, const char* versionMessage) {
  OKResponse reply;
  reply.version = in.readByte(error);
  if (reply.version < 1 || reply.version > 2) throw Exception(versionMessage);
  if (reply.version == 2) reply.number = in.readInt(error);
  reply.value = in.readLong(error);
  return reply;
}

void writeOKResponse(DataOutput& out, int version, int number, int64_t value) {
  writeMessageName(out, "OKResponse");
  out.writeByte(static_cast<unsigned char>(version));
  if (version == 2) out.writeInt(number);
  out.writeLong(value);
}

bool handleOtherReply(const std::wstring& className, DataInput& in, bool* error,
                      const char* versionMessage) {
  if (!isMessage(className, "ErrorResponse")) return false;
  readErrorResponse(in, error, versionMessage);
  return true;
}

}  // namespace Corvanta
