#pragma once

#include <string>

// What the library and the layers above it use of the identification front
// end and its job workers. The front end registers its handlers at start-up;
// until then every call gives the least answer. The engine mutex and
// LoggedLock live in base/Locks.h.

namespace Corvanta {

// Runs the analyser's "quickvalidate" mode on an audio file: true only when
// the file decodes well enough. Never throws. Without a handler: false.
bool quickValidate(const std::wstring& path);

// The MP4 tag-writing switch of the command line ("-aac=on"). Without a
// handler: false.
bool getAacWriteEnabled();

using QuickValidateHandler = bool (*)(const std::wstring& path);
using AacWriteEnabledHandler = bool (*)();

// Null restores the default answer.
void setQuickValidateHandler(QuickValidateHandler handler);
void setAacWriteEnabledHandler(AacWriteEnabledHandler handler);

}  // namespace Corvanta
