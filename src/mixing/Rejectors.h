#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filters/Expression.h"
#include "mixing/Rejector.h"

namespace Corvanta {

class Engine;
class PlaylistLimit;
class ProfileCollector;
class Song;

// Refuses at random, except the limit's exempt songs.
class RandomRejector : public SongRejector {
 public:
  explicit RandomRejector(double probability) : probability(probability) {}
  bool reject(PlaylistLimit& limit, Song* song, bool& holdBack) override;
  std::wstring getName() const override { return L"RandomRejector"; }
  void onHook() override {}

  double probability;
};

class RandomProfileRejector : public ProfileRejector {
 public:
  explicit RandomProfileRejector(double probability) : probability(probability) {}
  bool reject(ProfileCollector& collector, ProfileProvider* item, bool& holdBack) override;
  std::wstring getName() const override { return L"RandomProfileRejector"; }
  void onHook() override {}

  double probability;
};

// Refuses a song that isSame with one of the newest accepted entries inside
// a window of songs, minutes or megabytes.
class DuplicateRejector : public SongRejector {
 public:
  DuplicateRejector(int amount, int unit) : amount(amount), unit(unit) {}
  bool reject(PlaylistLimit& limit, Song* song, bool& holdBack) override;
  void onHook() override {}
  virtual bool isSame(const Song* a, const Song* b) const = 0;

  int amount;
  int unit;  // 0 songs, 1 minutes, 2 megabytes
};

class DuplicateArtistRejector : public DuplicateRejector {
 public:
  using DuplicateRejector::DuplicateRejector;
  std::wstring getName() const override { return L"DuplicateArtistRejector"; }
  bool isSame(const Song* a, const Song* b) const override;
  // Appends one when amount > 0.
  static void addTo(PlaylistLimit& limit, int amount, int unit);
};

// The same or a similar song anywhere in the playlist.
class DuplicateSongRejector : public SongRejector {
 public:
  bool reject(PlaylistLimit& limit, Song* song, bool& holdBack) override;
  std::wstring getName() const override { return L"DuplicateSongRejector"; }
  void onHook() override {}
  static void addTo(PlaylistLimit& limit);
};

// The listed songs and their copies.
class SpecificSongRejector : public SongRejector {
 public:
  explicit SpecificSongRejector(std::vector<Song*> songs) : songs(std::move(songs)) {}
  bool reject(PlaylistLimit& limit, Song* song, bool& holdBack) override;
  std::wstring getName() const override { return L"SpecificSongRejector"; }
  void onHook() override {}
  // With a copy of the list.
  static void addTo(PlaylistLimit& limit, const std::vector<Song*>& songs);

  std::vector<Song*> songs;  // not owned
};

// An artist already in the collector's list.
class DuplicateArtistProfileRejector : public ProfileRejector {
 public:
  bool reject(ProfileCollector& collector, ProfileProvider* item, bool& holdBack) override;
  std::wstring getName() const override { return L"DuplicateArtistProfileRejector"; }
  void onHook() override {}
};

// Accepts everything.
class GroupingRejector : public SongRejector {
 public:
  explicit GroupingRejector(int32_t setting = 0) : setting(setting) {}
  bool reject(PlaylistLimit&, Song*, bool&) override { return false; }
  std::wstring getName() const override { return L"GroupingRejector"; }
  void onHook() override {}

  int32_t setting;
};

struct BumperSettings {
  int count = 0;    // recent bumpers to avoid
  int spacing = 0;  // playlist songs between bumpers
  ExpressionNode condition;
};

// Never refuses; puts a bumper song into the playlist every `spacing` songs.
class BumperInserter : public SongRejector {
 public:
  BumperInserter(const BumperSettings* settings, Engine* library)
      : settings(settings), library(library) {}
  bool reject(PlaylistLimit& limit, Song* song, bool& holdBack) override;
  std::wstring getName() const override { return L"BumperInserter"; }
  void onHook() override {}
  bool isBumper(Song* song) const;

  const BumperSettings* settings;  // not owned
  Engine* library;                 // not owned
  int lastInsertion = 0;
};

// Same artist object and titles equal under the loose comparison.
bool sameArtistAndTitle(const Song* a, const Song* b);

// The duplicate-artist, duplicate-song and specific-song adders are the
// static addTo operations above; the library reaches them under the names
// addDuplicateArtistRejector, addDuplicateSongRejector and
// addSpecificSongRejector through its mixing seam (library/MixServices.h).
void addRandomRejector(PlaylistLimit& limit, int variety);
void addRandomProfileRejector(ProfileCollector& collector, int variety);
void addStandardRejectors(PlaylistLimit& limit, int variety, int amount, int unit);
void addDuplicateArtistProfileRejector(ProfileCollector& collector);

}  // namespace Corvanta
