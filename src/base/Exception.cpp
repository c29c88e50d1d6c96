/*
 * Fills both message forms at construction; narrow_ is declared first because wide_ may be
 * converted from it.
 */
#include "base/Exception.h"

#include "base/WideString.h"

namespace Corvanta {

Exception::Exception(std::string message)
    : narrow_(std::move(message)), wide_(toWideString(std::string_view(narrow_))) {}

Exception::Exception(const std::wstring& message)
    : narrow_(toUTF8(std::wstring_view(message))), wide_(message) {}

}  // namespace Corvanta
