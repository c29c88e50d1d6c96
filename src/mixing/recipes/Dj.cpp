/*
 * Loads djs, orders playlists for them, and writes their song records and file verdicts. Reading
 * is tolerant: a bad id, shuffle or style adds an error to the book and loading goes on, so
 * callers learn of problems from book.errors and not from the result of read. A dj owns its
 * recipe, whose rules later add their own values to the song record. The file check loads into a
 * book of its own and decides the verdict from that book's errors, recipes and djs.
 */
#include "mixing/recipes/Dj.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/Base64.h"
#include "base/DataOutput.h"
#include "base/Escaping.h"
#include "base/FileUtils.h"
#include "base/Log.h"
#include "base/WideString.h"
#include "base/Xml.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/LibraryStatistics.h"
#include "library/Song.h"
#include "library/Zynt.h"
#include "mixing/MixEngine.h"
#include "mixing/PlaylistOrder.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeBook.h"
#include "mixing/recipes/RecipeReader.h"
#include "library/ExtDataRecord.h"

namespace Corvanta {

Dj::Dj() = default;
Dj::~Dj() = default;

int shuffleMode(const std::string& keyword) {
  struct Entry {
    const char* keyword;
    int mode;
  };
  static constexpr Entry kModes[] = {
      {"random", 0}, {"sawtooth", 1}, {"smooth", 2},      {"jagged", 3},
      {"none", 4},   {"scan", 5},     {"distributed", 9}, {"entropy", 9},
  };
  // No keyword means keep the order, the same mode 4 that "none" gives; only a non-empty unknown
  // word reaches -1.
  if (keyword.empty()) return Dj::kKeepOrder;
  for (const Entry& e : kModes)
    if (keyword == e.keyword) return e.mode;
  return -1;
}

namespace {

// The value of a text of digits only, saturated at INT_MAX.
int digitsValue(const std::string& text) {
  long long value = 0;
  for (char c : text) {
    value = value * 10 + (c - '0');
    // Testing after each digit keeps value small enough that the next multiplication cannot
    // overflow, however long the text is. "99999999999" therefore yields INT_MAX, which read
    // rejects as above kMaxStyle.
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

}  // namespace

bool Dj::read(RecipeBook& book, const XmlNode& element) {
  avatar = toWideString(element.getAttribute("avatar"));
  creator = toWideString(element.getAttribute("creator"));
  description = toWideString(element.getAttribute("description"));
  // The name is read before the checks below because addDjError puts it in front of each message.
  name = toWideString(element.getAttribute("name"));

  const std::string idText = element.getAttribute("id");
  if (!idText.empty()) {
    uint8_t bytes[16];
    if (parseUuid(idText, bytes))
      setId(bytes);
    else
      addDjError(book, *this, L"Invalid id: " + toWideString(idText));
  }

  const std::string shuffleText = element.getAttribute("shuffle");
  const int mode = shuffleMode(shuffleText);
  if (mode >= 0) {
    shuffle = mode;
  } else {
    // The -1 must not be stored: orderPlaylist skips ordering only for kKeepOrder and would pass
    // any other mode on.
    shuffle = kKeepOrder;
    addDjError(book, *this, L"Unknown shuffle: " + toWideString(shuffleText));
  }

  const std::string styleText = element.getAttribute("style");
  if (styleText.empty()) {
    style = kDefaultStyle;
  } else if (isNumericString(styleText, true) && digitsValue(styleText) <= kMaxStyle) {
    style = digitsValue(styleText);
  } else {
    // The style field is left as it was, so on a new dj "250" is reported and the style stays 30.
    addDjError(book, *this, L"Style is invalid: " + toWideString(styleText));
  }

  variety = leadingInteger(element.getAttribute("variety"));
  requirement = leadingInteger(element.getAttribute("requires"));

  for (const auto& child : element.children) {
    // Other child elements are ignored. Each recipe child replaces the one before it, so with
    // several the last decides, and if that one fails the dj ends up without a recipe.
    if (child->name != "recipe") continue;
    recipe = std::make_unique<Recipe>(toWideString(child->getAttribute("name")));
    if (!readRecipeBody(*recipe, book, *child)) {
      // The error must be added before the reset, since it takes the recipe as an argument.
      addRecipeError(book, *recipe, L"Failed to initialize.");
      recipe.reset();
    }
  }
  return true;
}

// A non-null pointer must lead to at least 16 readable bytes. Only the kHasId bit changes, so a
// mark set in flags survives.
void Dj::setId(const uint8_t* bytes) {
  if (bytes) {
    std::memcpy(id.data(), bytes, id.size());
    flags |= kHasId;
  } else {
    id.fill(0);
    flags &= ~kHasId;
  }
}

// The id, flags and requirement of this dj stay its own. The recipe is moved, which leaves the
// other dj with a null recipe.
void Dj::assign(Dj& other) {
  creator = other.creator;
  name = other.name;
  avatar = other.avatar;
  description = other.description;
  text = other.text;
  style = other.style;
  variety = other.variety;
  shuffle = other.shuffle;
  recipe = std::move(other.recipe);
}

void Dj::orderPlaylist(MixEngine& mix) const {
  if (shuffle == kKeepOrder) return;
  // Taken by reference so that the mix's own list is reordered in place; an empty list gives an
  // empty range.
  std::vector<ScoredSong>& entries = mix.limit.accepted;
  orderEntries(entries.data(), entries.data() + entries.size(), shuffle);
}

void Dj::addToDigest(const std::function<void(const uint8_t*, size_t)>& update) const {
  if (!text.empty()) update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

namespace {

constexpr int kMinAveragedSongs = 6;

// The album's average, else the artist's songs' or stored average.
bool findAverage(const Song& song, int16_t* values) {
  // At least 6 songs are needed before an average is tried, so an album with 5 falls through to
  // the artist. An averageAnalysis that answers false falls through in the same way.
  if (song.album && song.album->songs.size() > kMinAveragedSongs - 1 &&
      averageAnalysis(values, song.album->songs, kMinAveragedSongs))
    return true;
  const Artist* artist = song.artist;
  if (!artist) return false;
  const std::vector<Song*> songs = artist->getSongs();
  if (songs.size() > kMinAveragedSongs - 1 && averageAnalysis(values, songs, kMinAveragedSongs))
    return true;
  return artist->storedAnalysisValues(values);
}

}  // namespace

std::string Dj::songDataText(MusicData* song) const {
  // The record type is the tag layer's; without it registered there is no text.
  std::unique_ptr<ExtDataRecord> made = newExtDataRecord();
  if (!made) return {};
  ExtDataRecord& record = *made;
  int32_t songId = 0;
  // The source test has to come before the cast, as only library songs are Song objects here. For
  // other music songId stays 0 and no album or artist average is looked up.
  if (song && song->getDataSource() == MusicData::kLibrarySource) {
    const Song& librarySong = static_cast<const Song&>(*song);
    songId = librarySong.songId;
    int16_t values[MusicData::kAnalysisCount] = {};
    if (findAverage(librarySong, values)) record.setAnalysisValues(values);
  }
  if (song && song->isAnalysed()) record.setSongAnalysis(songId, 0, song->analysis.data());
  // The rules run last and receive the same record, so they can read and extend what was set
  // above. The null test guards them, since a rule may use the song unchecked.
  if (song && recipe)
    for (const auto& rule : recipe->rules) rule->addSongData(song, record);
  BufferDataOutput out;
  record.write(out);
  return base64Encode(out.data(), static_cast<int>(out.size()));
}

void addDjError(RecipeBook& book, const Dj& dj, const std::wstring& message) {
  book.errors.push_back(L"[" + dj.name + L"] " + message);
}

namespace {

// Both paths name one file: the same text, or two names of one file.
bool sameFile(const std::string& a, const std::string& b) {
  // The qualified name is needed: an unqualified call would find this narrow-text function and not
  // the namespace's wide-text one.
  return a == b || Corvanta::sameFile(toWideString(a), toWideString(b));
}

}  // namespace

int checkDjFile(const std::string& input, const std::string& output) {
  // Opening the verdict file empties it: it must not be the dj file.
  if (sameFile(input, output)) {
    logMessage(-1, "Dj file and verdict file are the same: " + output);
    return kDjVerdictNotWritten;
  }
  FILE* out = std::fopen(output.c_str(), "w");
  if (!out) {
    logMessage(-1, "Error writing to " + output);
    return kDjVerdictNotWritten;
  }
  RecipeBook book;
  const bool loaded = loadRecipeFile(book, input, true, false);
  // The dj's text is the verdict only for a file with exactly one dj, no recipes outside it and no
  // errors. A file holding two djs gets an error block even when the book has no messages to put
  // in it.
  if (loaded && book.errors.empty() && book.recipes.empty() && book.djs.size() == 1) {
    const std::string& text = book.djs.front()->text;
    std::fwrite(text.data(), 1, text.size(), out);
  } else {
    std::fputs("<error>\n", out);
    for (const std::wstring& line : book.errors)
      std::fprintf(out, "<msg>%s</msg>\n", escapeXMLUTF8(line).c_str());
    std::fputs("</error>\n", out);
  }
  // The error state is read before fclose because the stream cannot be used afterwards. The fclose
  // result counts too, since buffered text may fail to reach the disk only at that point.
  const bool written = !std::ferror(out);
  if (std::fclose(out) != 0 || !written) {
    logMessage(-1, "Error writing to " + output);
    return kDjVerdictNotWritten;
  }
  // The result tells whether the file loaded, not whether it passed: a loaded file with errors
  // gives 0 together with an error block.
  return loaded ? 0 : 1;
}

}  // namespace Corvanta
