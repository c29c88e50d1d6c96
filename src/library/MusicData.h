#pragma once

#include <array>
#include <cstdint>

#include "library/ProfileProvider.h"

namespace Corvanta {

// A song-like object with the analyser's 35 values: library songs and the
// mixing engine's catalogue songs.
class MusicData : public ProfileProvider {
 public:
  static constexpr int kAnalysisCount = 35;

  // getDataSource answers.
  static constexpr int kCatalogueSource = 1;
  static constexpr int kLibrarySource = 2;

  // The values are meaningful only while isAnalysed answers true.
  virtual bool isAnalysed() const = 0;
  virtual int getDataSource() const = 0;

  // In analyser order.
  std::array<int16_t, kAnalysisCount> analysis{};
};

}  // namespace Corvanta
