#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class XmlNode;

namespace Corvanta {

class Engine;
class MixEngine;
class MusicData;
class ProfileProvider;
class Recipe;
class RecipeBook;
struct MetricText;
struct ScoredSong;

// A named presentation of one recipe: maker, picture, description, style,
// variety, playlist order and identifier.
class Dj {
 public:
  static constexpr int kDefaultStyle = 30;
  static constexpr int kMaxStyle = 200;
  static constexpr int kKeepOrder = 4;
  static constexpr int kHasId = 1;        // flags bit 0
  static constexpr int kMarked = 1 << 2;  // flags bit 2: removeMarkedDjs

  Dj();
  ~Dj();
  Dj(const Dj&) = delete;
  Dj& operator=(const Dj&) = delete;

  // Reads a dj element; bad values are reported and keep their defaults.
  // Always true.
  bool read(RecipeBook& book, const XmlNode& element);
  // Null zeroes the id and clears the flag.
  void setId(const uint8_t* bytes);
  // Copies the presentation and takes over the other's recipe.
  void assign(Dj& other);
  // Orders the mix's accepted entries in the dj's mode (4 keeps them).
  void orderPlaylist(MixEngine& mix) const;
  // Feeds text to the digest when there is any.
  void addToDigest(const std::function<void(const uint8_t* data, size_t length)>& update) const;
  // Base64 of an extended-data record with the song's (and its album's or
  // artist's) analysis and the recipe's per-song values.
  std::string songDataText(MusicData* song) const;

  // Metrics of the recipe's rules over the library's artists or albums
  // (albums when the first seed is an album).
  void writeProfileMetrics(MetricText& text, MixEngine* mix, Engine* library,
                           const std::vector<ProfileProvider*>& seeds, bool leadingComma) const;
  // The same over the library's songs.
  void writeSongMetrics(MetricText& text, MixEngine* mix, Engine* library,
                        const std::vector<MusicData*>& seeds, bool leadingComma) const;
  // The score of one playlist entry and the rules' members for its song.
  void writeEntryStats(MetricText& text, const ScoredSong& entry,
                       const std::vector<MusicData*>& seeds) const;

  std::wstring firstText;  // nothing fills it
  std::wstring creator;
  std::wstring name;
  std::wstring avatar;
  std::wstring description;
  std::string text;  // what checkDjFile writes for a valid file
  std::unique_ptr<Recipe> recipe;
  int style = kDefaultStyle;
  int variety = 0;
  int shuffle = kKeepOrder;
  int unused = 0;
  std::array<uint8_t, 16> id{};
  int flags = 0;
  int requirement = 0;     // the `requires` attribute (a keyword in C++)
  std::string secondText;  // nothing fills it
  std::vector<uint8_t> data;
};

// The ordering mode of a shuffle keyword; -1 when unknown.
int shuffleMode(const std::string& keyword);

// "[" + dj name + "] " + message (brackets even for an empty name).
void addDjError(RecipeBook& book, const Dj& dj, const std::wstring& message);

// Validates a dj file and writes the verdict to the output file: the dj's
// text, or an error block. 0 when the file was parsed, 1 otherwise, and
// kDjVerdictNotWritten (logged) when the verdict could not be written: the
// output is the input itself, cannot be opened, or a write failed.
inline constexpr int kDjVerdictNotWritten = 2;
int checkDjFile(const std::string& input, const std::string& output);

}  // namespace Corvanta
