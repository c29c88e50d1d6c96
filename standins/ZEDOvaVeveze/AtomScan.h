#pragma once

#include <string>

namespace zedova {

// What a walk over a file's atoms found before TagLib is let near it.
struct AtomScan {
  // A regular file whose container atoms nest within the depth limit and
  // whose atom count stays within budget. TagLib parses nested containers
  // by recursion without a limit, so anything else could exhaust its stack.
  bool sound = false;
  // Channel count from the first AAC decoder configuration, 0 when there is
  // none. The sample entry's own count is a template value (2) in ISO files,
  // so a mono AAC file would otherwise report two channels.
  int aacChannels = 0;
};

AtomScan scanAtoms(const std::string& path);

}  // namespace zedova
