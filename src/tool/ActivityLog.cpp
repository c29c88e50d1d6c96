/*
 * Appends one entry to the debug log for a finished job, giving its time, duration, title and
 * path. logActivityText picks the path out of a song and leaves the rest to logActivity, which
 * returns silently when logging is off or the file cannot be opened.
 */
#include "tool/ActivityLog.h"

#include <cstdio>
#include <string>

#include "base/Log.h"
#include "base/WideString.h"
#include "library/Song.h"

void logActivity(std::time_t t, int elapsedSeconds, const wchar_t* title, const wchar_t* path) {
  if (!Corvanta::logEnabled) return;
  const std::wstring file = Corvanta::logFilePath();
  if (file.empty()) return;
  if (t < 0) t = std::time(nullptr);

  const int minutes = elapsedSeconds / 60;
  // 125 elapsed seconds become 2 minutes and 5 seconds, printed as 2:05.
  const int seconds = elapsedSeconds - 60 * minutes;
  const std::string titleText = Corvanta::toUTF8String(title);
  const std::string pathText = Corvanta::toUTF8String(path);

  char timeText[64];
  const bool haveTime = ctime_r(&t, timeText) != nullptr;
  char head[96];
  if (haveTime)
    std::snprintf(head, sizeof head, "%s [%d:%02d] ", timeText, minutes, seconds);
  else
    std::snprintf(head, sizeof head, "%ld\n [%d:%02d] ", static_cast<long>(t), minutes, seconds);
  // Title and path are added to a string, not to the fixed head buffer, so long ones are not cut.
  std::string entry = head;
  entry += titleText;
  entry += ": ";
  entry += pathText;
  entry += '\n';

  FILE* out = std::fopen(Corvanta::toUTF8String(file).c_str(), "a");
  if (!out) return;
  std::fwrite(entry.data(), 1, entry.size(), out);
  std::fclose(out);
}

void logActivityText(std::time_t t, int elapsedSeconds, const wchar_t* title,
                     const Corvanta::Song* song) {
  // A null song or file name becomes an empty path, and the entry is still written.
  logActivity(t, elapsedSeconds, title, song && song->fileName ? song->fileName : L"");
}
