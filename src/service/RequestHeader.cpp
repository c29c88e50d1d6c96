#include "service/RequestHeader.h"

#include <cstdio>

#include "base/DataInput.h"
#include "base/DataOutput.h"

namespace Corvanta {

std::optional<std::wstring> clientName;
std::optional<std::wstring> clientKindName;

namespace {

// Written during start-up only, read by every request afterwards.
ServiceKey keyStore{};
int keyPresent = 0;

int hexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

int getClientKind() {
  if (!clientKindName || clientKindName->empty()) return 0;
  // The maker's other client editions have kinds of their own; this system
  // is always the command-line edition.
  return 16;
}

uint32_t getClientWord() { return (static_cast<uint32_t>(getClientKind()) << 8) | 0x170003u; }

bool parseServiceKey(const wchar_t* text, ServiceKey& bytes) {
  if (text == nullptr) return false;
  size_t length = 0;
  while (text[length] != 0 && length <= 2 * kServiceKeyLength) ++length;
  if (length != 2 * kServiceKeyLength) return false;
  for (size_t i = 0; i < kServiceKeyLength; ++i) {
    int low = hexValue(text[2 * i]);
    int high = hexValue(text[2 * i + 1]);
    if (low < 0 || high < 0) return false;
    bytes[i] = static_cast<unsigned char>(low | (high << 4));
  }
  return true;
}

bool setServiceKey(const wchar_t* text, int present) {
  keyPresent = present;
  if (present == 0) return true;
  if (!parseServiceKey(text, keyStore)) {
    keyPresent = 0;
    return false;
  }
  return true;
}

bool setServiceKey(const std::wstring& text, int present) {
  return setServiceKey(text.c_str(), present);
}

std::optional<ServiceKey> serviceKeyBytes() {
  if (keyPresent == 0) return std::nullopt;
  return keyStore;
}

std::optional<std::string> serviceKeyText() {
  if (keyPresent == 0) return std::nullopt;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * kServiceKeyLength);
  for (unsigned char byte : keyStore) {
    text.push_back(kDigits[byte & 0x0f]);
    text.push_back(kDigits[byte >> 4]);
  }
  return text;
}

void writeRequestHeader(DataOutput& out, uint32_t clientWord, const wchar_t* /*versionText*/,
                        int level) {
  bool withKey = level >= 2 && keyPresent != 0;
  out.writeByte(level == 1 ? 1 : 2);
  unsigned char flags = 0;
  if (clientName) flags |= kHeaderHasClientName;
  if (withKey) flags |= kHeaderHasKey;
  out.writeByte(flags);
  out.writeInt(static_cast<int>(clientWord));
  if (clientName) out.writeUTF(*clientName);
  if (withKey) {
    out.writeByte(static_cast<unsigned char>(keyPresent));
    out.writeBytes(keyStore.data(), keyStore.size());
  }
}

void writeDefaultRequestHeader(DataOutput& out, uint32_t clientWord, int level) {
  writeRequestHeader(out, clientWord, nullptr, level);
}

bool readRequestHeader(DataInput& in, RequestHeaderData& header, bool* error) {
  header = RequestHeaderData{};
  header.version = in.readByte(error);
  if (*error) return false;
  if (header.version < 1 || header.version > 2) {
    in.invalidVersion("RequestHeader", header.version);
    *error = true;
    return false;
  }
  header.flags = in.readByte(error);
  header.clientWord = static_cast<uint32_t>(in.readInt(error));
  if (header.flags & kHeaderHasClientName) header.clientName = in.readUTF(error);
  if (header.flags & kHeaderHasKey) {
    header.keyPresent = in.readByte(error) != 0;
    in.readBytes(header.key.data(), header.key.size(), error);
  }
  return !*error;
}

int catalogueClientVersion() { return 23; }

void printDigest(const unsigned char* digest) {
  for (int i = 0; i < 20; ++i) std::printf("%02x", digest[i]);
  std::printf("\n");
}

}  // namespace Corvanta
