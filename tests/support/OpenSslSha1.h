#pragma once

// SHA-1 by OpenSSL, the yardstick the project's own digests are checked
// against. Header-only; a program that includes it links OpenSSL's crypto
// library.

#include <openssl/evp.h>

#include <cstddef>
#include <memory>
#include <string>

#include "support/HexText.h"

namespace testtext {

// Incremental OpenSSL SHA-1.
class OpenSslSha1 {
 public:
  OpenSslSha1() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    EVP_DigestInit_ex(context_.get(), EVP_sha1(), nullptr);
  }
  void update(const void* data, std::size_t length) {
    EVP_DigestUpdate(context_.get(), data, length);
  }
  std::string hexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), digest, &length);
    return hex(digest, length);
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

inline std::string openSslSha1(const void* data, std::size_t length) {
  OpenSslSha1 sha;
  sha.update(data, length);
  return sha.hexDigest();
}

}  // namespace testtext
