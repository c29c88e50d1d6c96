/*
 * Passes two yes-or-no questions on to handlers installed at run time, and answers false while
 * none is set.
 */
#include "library/FrontEndServices.h"

#include <atomic>

namespace Corvanta {

namespace {
std::atomic<QuickValidateHandler> quickValidateHandler{nullptr};
std::atomic<AacWriteEnabledHandler> aacWriteEnabledHandler{nullptr};
}  // namespace

bool quickValidate(const std::wstring& path) {
  // Loaded once, so a handler reset by another thread cannot become null between test and call.
  QuickValidateHandler handler = quickValidateHandler.load();
  if (!handler) return false;
  try {
    return handler(path);
  } catch (...) {
    // A handler that throws counts as a failed validation.
    return false;
  }
}

bool getAacWriteEnabled() {
  AacWriteEnabledHandler handler = aacWriteEnabledHandler.load();
  return handler ? handler() : false;
}

void setQuickValidateHandler(QuickValidateHandler handler) { quickValidateHandler.store(handler); }

void setAacWriteEnabledHandler(AacWriteEnabledHandler handler) {
  aacWriteEnabledHandler.store(handler);
}

}  // namespace Corvanta
