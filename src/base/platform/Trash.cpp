/*
 * Moves a file to the desktop trash through GIO; a null or empty path gives false, as does a
 * failed call, whose error details are dropped.
 */
#include <gio/gio.h>

#include <string>

#include "base/WideString.h"
#include "base/platform/Platform.h"

namespace Corvanta {

bool moveToTrash(const wchar_t* path) {
  std::string p = toUTF8(path ? path : L"");
  if (p.empty()) return false;
  GFile* file = g_file_new_for_path(p.c_str());
  if (!file) return false;
  GError* error = nullptr;
  gboolean ok = g_file_trash(file, nullptr, &error);
  if (error) g_error_free(error);
  g_object_unref(file);
  return ok != FALSE;
}

}  // namespace Corvanta
