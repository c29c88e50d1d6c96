/*
 * Reads the local host name, shortens it and builds display forms from it; getHostName and
 * announcedServiceName both shorten through shortHostName.
 */
#include "base/platform/HostName.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cwchar>

#include "base/WideString.h"
#include "base/platform/Platform.h"

namespace Corvanta {

std::string shortHostName(std::string_view host) {
  constexpr std::string_view suffix = ".local";
  // "studio.local" gives "studio", while a bare ".local" stays, so the result is not emptied.
  if (host.size() > suffix.size() && host.substr(host.size() - suffix.size()) == suffix)
    host.remove_suffix(suffix.size());
  return std::string(host);
}

std::string systemHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // The zeroed last byte is held back from the call, so name is terminated even if the system
  // truncates.
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

std::string localHostName() { return shortHostName(systemHostName()); }

std::string announcedServiceName(const std::string& name, std::string_view host) {
  std::string announced = name;
  announced += " on ";
  announced += shortHostName(host);
  return announced;
}

void getHostName(wchar_t* buffer, unsigned* size) {
  if (!buffer || !size || *size == 0) return;
  std::wstring host = toWideString(localHostName());
  // With *size 8, at most 7 characters are copied, leaving room for the terminator.
  size_t n = std::min<size_t>(host.size(), *size - 1);
  std::wmemcpy(buffer, host.data(), n);
  buffer[n] = L'\0';
}

}  // namespace Corvanta
