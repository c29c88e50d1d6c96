#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Corvanta {

class DataInput;
class DataOutput;
class Engine;
class Song;

// The mixing layer's list generator (the history of a user playlist). It is
// defined above this layer, so a playlist holds it only by pointer and
// reaches it through the operations below, which the mixing layer registers
// at start-up. Until then no generator can exist, and a cached playlist that
// carries one cannot be read.
class ListGenerator;

struct PlaylistGeneratorServices {
  void (*deleteGenerator)(ListGenerator* generator) = nullptr;
  // ListGenerator::kind (3 for a BySongs generator).
  int (*generatorKind)(const ListGenerator* generator) = nullptr;
  std::wstring (*describe)(const ListGenerator* generator) = nullptr;
  // The song list of a Playlist generator (BySongs included); null for
  // other kinds.
  const std::vector<Song*>* (*generatorSongs)(const ListGenerator* generator) = nullptr;
  void (*songRemoved)(ListGenerator* generator, Song* song) = nullptr;
  // Playlist::resolve, renameReference and dropReference; other kinds do
  // nothing.
  void (*resolve)(ListGenerator* generator, Engine* library) = nullptr;
  void (*renameReference)(ListGenerator* generator, const std::wstring& oldName,
                          const std::wstring& newName) = nullptr;
  bool (*dropReference)(ListGenerator* generator, const std::wstring& name) = nullptr;
  // The BySongs record; only called for kind 3.
  void (*writeBySongs)(const ListGenerator* generator, DataOutput& out,
                       const Engine* library) = nullptr;
  // A new BySongs generator read from its record, or null.
  ListGenerator* (*readBySongs)(DataInput& in, bool* error) = nullptr;
};

// Entries left null keep what was registered before.
void registerPlaylistGenerators(const PlaylistGeneratorServices& services);
const PlaylistGeneratorServices& playlistGeneratorServices();

constexpr int kBySongsGeneratorKind = 3;

struct ListGeneratorDeleter {
  void operator()(ListGenerator* generator) const;
};
using ListGeneratorPtr = std::unique_ptr<ListGenerator, ListGeneratorDeleter>;

}  // namespace Corvanta
