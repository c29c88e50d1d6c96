#pragma once

// A large library for the cache benchmarks, and the process's memory figures.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Fingerprint.h"
#include "library/Genre.h"
#include "library/Song.h"

namespace bench {

inline std::wstring padded(int n, int width) {
  std::wstring text = std::to_wstring(n);
  return std::wstring(width - std::min<int>(width, static_cast<int>(text.size())), L'0') + text;
}

// artists x 2 albums x 5 songs, every song analysed and with a fingerprint.
inline std::unique_ptr<Corvanta::Engine> makeLibrary(int artists) {
  using namespace Corvanta;
  constexpr int kAlbumsPerArtist = 2;
  constexpr int kSongsPerAlbum = 5;
  auto library = std::make_unique<Engine>();
  std::vector<Genre*> genres;
  for (int g = 0; g < 20; ++g) genres.push_back(library->getGenre(L"Genre " + padded(g, 2), 0));
  std::vector<Song*> songs;
  songs.reserve(static_cast<size_t>(artists) * kAlbumsPerArtist * kSongsPerAlbum);
  int serial = 0;
  for (int a = 0; a < artists; ++a) {
    const std::wstring artistName = L"Artist " + padded(a, 5);
    Artist* artist = library->getArtist(artistName, 0);
    for (int b = 0; b < kAlbumsPerArtist; ++b) {
      const std::wstring albumName = artistName + L" Album " + padded(b, 1);
      const wchar_t* folder =
          library->internString(L"/home/user/Music/" + artistName + L"/" + albumName);
      Album* album = nullptr;
      for (int t = 1; t <= kSongsPerAlbum; ++t, ++serial) {
        auto* song = new Song();
        song->folder = folder;
        song->fileName = library->internString(padded(t, 2) + L" Track " + padded(t, 2) + L".mp3");
        song->title = L"Track title " + std::to_wstring(serial);
        song->artist = artist;
        song->genre = genres[static_cast<size_t>(serial) % genres.size()];
        song->track = static_cast<int16_t>(t);
        song->year = 1990;
        song->seconds = 240;
        song->bitrate = 192;
        song->bytes = 5000000 + serial;
        song->modified = 1600000000 + serial;
        song->flags = Song::kProcessed | Song::kAnalysed;
        for (int i = 0; i < 35; ++i) song->analysis[i] = static_cast<int16_t>(serial * 7 + i);
        song->fingerprint = std::make_unique<Fingerprint>();
        for (int r = 0; r < Fingerprint::kRows; ++r)
          for (int c = 0; c < Fingerprint::kColumns; ++c)
            song->fingerprint->values[r][c] = static_cast<int16_t>(serial + r * c);
        uint8_t zynt[16] = {static_cast<uint8_t>(serial), static_cast<uint8_t>(serial >> 8)};
        song->setZYNT(zynt);
        if (!album) album = library->getAlbum(albumName, song, 0);
        song->setAlbum(album);
        songs.push_back(song);
      }
    }
  }
  library->addSongs(songs);
  library->computeStatistics();
  return library;
}

// The run's folders, removed when the process ends: a benchmark that removes
// its file leaves the folder for the next benchmark or repetition that
// writes the same path.
struct BenchFolders {
  std::vector<std::string> paths;
  ~BenchFolders() {
    for (const std::string& path : paths) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }
};

inline BenchFolders& benchFolders() {
  static BenchFolders folders;
  return folders;
}

// A file in a folder of its own under /tmp.
inline std::wstring benchPath(const char* fileName) {
  std::string pattern = "/tmp/cache-bench-XXXXXX";
  const char* folder = mkdtemp(pattern.data());
  if (folder) benchFolders().paths.push_back(folder);
  std::string path = std::string(folder ? folder : "/tmp") + "/" + fileName;
  return std::wstring(path.begin(), path.end());
}

// The file only; its folder stays to the end of the process.
inline void removeBenchFile(const std::wstring& path) {
  const std::string file(path.begin(), path.end());
  std::remove(file.c_str());
}

// A line "Name:   N kB" of /proc/self/status, in MB.
inline double statusMB(const char* name) {
  double kB = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const size_t n = std::strlen(name);
    while (std::fgets(line, sizeof line, f)) {
      if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
        kB = std::atof(line + n + 1);
        break;
      }
    }
    std::fclose(f);
  }
  return kB / 1024.0;
}

inline double residentMB() { return statusMB("VmRSS"); }
inline double peakMB() { return statusMB("VmHWM"); }
// Starts a new peak at the present size.
inline void resetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

}  // namespace bench
