/*
 * Reads a delimited text file and copies its cells into artists, albums or songs that are already
 * in the library. importData takes the first line as the header, from which parseHeader fixes the
 * separator, the columns and, for tracks, the lookup maps; importRow needs that state for the
 * lines that follow. Cells belong to columns by position, and kColumns tells which import kinds
 * may use a column and which user field it fills. Rows that fail are copied to a temporary file,
 * whose path is handed back in errorFile.
 */
#include "filters/DataImport.h"

#include <strings.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/Exception.h"
#include "base/FileUtils.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/Genre.h"
#include "library/Song.h"

namespace Corvanta {

// These keys name the slots in an item's named fields. Values stored under one key cannot be read
// through another, so changing a key cuts off what was stored before.
const wchar_t* const kUserFieldPopularity = L"SR::Popularity";
const wchar_t* const kUserFieldInternalID = L"SR::InternalID";
const wchar_t* const kUserFieldUPC = L"SR::UPC";
const wchar_t* const kUserFieldBrowseURL = L"SR::BrowseURL";
const wchar_t* const kUserFieldImageURL = L"SR::ImageURL";
const wchar_t* const kUserFieldSampleURL = L"SR::SampleURL";
const wchar_t* const kUserFieldDownloadURL = L"SR::DownloadURL";
const wchar_t* const kUserFieldComments = L"SR::Comments";
const wchar_t* const kUserFieldPrice = L"SR::Price";
const wchar_t* const kUserFieldLicense = L"SR::License";
const wchar_t* const kUserFieldType = L"SR::Type";
const wchar_t* const kUserFieldStreamURL = L"SR::StreamURL";
const wchar_t* const kUserFieldID = L"SR::ID";

std::wstring getSongUserField(const Song* song, const std::wstring& key) {
  return song->getNamedField(Song::kNamedFieldsField, key);
}
std::wstring getAlbumUserField(const Album* album, const std::wstring& key) {
  return album->getNamedField(Album::kNamedFieldsField, key);
}
std::wstring getArtistUserField(const Artist* artist, const std::wstring& key) {
  return artist->getNamedField(Artist::kNamedFieldsField, key);
}
// The three setters share one parameter order, so that setUserFields can take any of them as its
// setter.
void setSongUserField(Song* song, const std::wstring& key, const std::wstring& value) {
  song->setNamedField(Song::kNamedFieldsField, key, value);
}
void setAlbumUserField(Album* album, const std::wstring& key, const std::wstring& value) {
  album->setNamedField(Album::kNamedFieldsField, key, value);
}
void setArtistUserField(Artist* artist, const std::wstring& key, const std::wstring& value) {
  artist->setNamedField(Artist::kNamedFieldsField, key, value);
}

namespace {

// Both the number of column words and the capacity of codes_, so a header can have at most 19
// columns, repeated "skip" columns included.
constexpr int kMaxColumns = 19;

// The values are indexes into kColumns, so the two must keep the same order: kUpc is 4, and the
// table's entry at index 4 is "upc".
enum Column {
  kName = 0,
  kPopularity = 1,
  kType = 2,
  kInternalId = 3,
  kUpc = 4,
  kBrowseUrl = 5,
  kImageUrl = 6,
  kSampleUrl = 7,
  kDownloadUrl = 8,
  kArtist = 9,
  kAlbum = 10,
  kGenre = 11,
  kPath = 12,
  kComments = 13,
  kPrice = 14,
  kLicense = 15,
  kSkip = 16,
  kTrack = 17,
  kFile = 18,
};

// One bit for each import kind, made by the same shift that parseHeader and setUserFields apply to
// kind_.
constexpr int kArtistsBit = 1 << kImportArtists;
constexpr int kAlbumsBit = 1 << kImportAlbums;
constexpr int kTracksBit = 1 << kImportTracks;
constexpr int kAllKinds = kArtistsBit | kAlbumsBit | kTracksBit;

// kinds decides whether parseHeader accepts the word; storedBy decides whether setUserFields
// writes the cell. A column with a null key is passed over there, and name, artist, album and
// genre cells of a track are applied by importRow instead.
struct ColumnSpec {
  const char* word;
  int kinds;               // the import kinds that may name it
  const wchar_t* refusal;  // the message where it is not allowed
  const wchar_t* key;      // the user field it fills, or null
  int storedBy;            // the kinds that store it as a user field
};

const std::array<ColumnSpec, kMaxColumns> kColumns = {{
    {"name", kAllKinds, nullptr, nullptr, 0},
    {"popularity", kAllKinds, nullptr, kUserFieldPopularity, kAllKinds},
    {"type", kArtistsBit, L"Type field only applies to artists.", nullptr, 0},
    {"internalid", kAllKinds, nullptr, kUserFieldInternalID, kAllKinds},
    {"upc", kAlbumsBit, L"UPC field only applies to albums.", kUserFieldUPC, kAlbumsBit},
    {"browseurl", kAllKinds, nullptr, kUserFieldBrowseURL, kAllKinds},
    {"imageurl", kAllKinds, nullptr, kUserFieldImageURL, kAllKinds},
    {"sampleurl", kTracksBit, L"SampleURL field only applies to tracks.", kUserFieldSampleURL,
     kTracksBit},
    {"downloadurl", kTracksBit, L"DownloadURL field only applies to tracks.", kUserFieldDownloadURL,
     kTracksBit},
    {"artist", kTracksBit, L"Artist field only applies to tracks.", nullptr, 0},
    {"album", kTracksBit, L"Album field only applies to tracks.", nullptr, 0},
    {"genre", kTracksBit, L"Genre field only applies to tracks.", nullptr, 0},
    {"path", kAlbumsBit | kTracksBit, L"Path field does not apply to artists.", nullptr, 0},
    {"comments", kAllKinds, nullptr, kUserFieldComments, kAllKinds},
    {"price", kAlbumsBit | kTracksBit, L"Price field does not apply to artists.", kUserFieldPrice,
     kAlbumsBit | kTracksBit},
    {"license", kAlbumsBit | kTracksBit, L"License field does not apply to artists.",
     kUserFieldLicense, kAlbumsBit | kTracksBit},
    {"skip", kAllKinds, nullptr, nullptr, 0},
    {"track", kArtistsBit | kAlbumsBit, L"Key track field does not apply to tracks.", nullptr, 0},
    {"file", kTracksBit, L"File field only applies to tracks.", nullptr, 0},
}};

// Folds byte by byte, and both the map keys and the cells looked up in them pass through here, so
// they are folded alike. The cast matters because tolower is undefined for negative char values
// other than EOF.
std::string lowerBytes(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Keeps empty parts, so that cells stay aligned with their columns: "a,,b" gives three parts, and
// an empty text gives one empty part. The parts are views into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// unique_ptr does not call its deleter for a null pointer, so fclose gets only files that were
// opened.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// One import: the header's columns, then one row at a time.
class DataImporter {
 public:
  DataImporter(Engine* engine, int kind) : engine_(engine), kind_(kind) {}

  bool parseHeader(std::string_view header);
  bool importRow(std::string_view row);

  std::wstring message;

 private:
  // Gives the position of a column in the file, which is also the index of its cell in a row, or
  // -1 when the header does not name it.
  int columnOf(int code) const {
    for (int i = 0; i < columnCount_; ++i)
      if (codes_[static_cast<size_t>(i)] == code) return i;
    return -1;
  }
  bool has(int code) const { return columnOf(code) >= 0; }
  Song* keyTrackSong(const std::vector<std::string_view>& values) const;
  Song* findTrack(const std::vector<std::string_view>& values) const;
  template <class Item, class Setter>
  void setUserFields(Item* item, Setter set, const std::vector<std::string_view>& values) const;

  Engine* engine_;
  int kind_;
  int columnCount_ = 0;
  // codes_[i] is the Column of cell i; only the first columnCount_ entries count.
  std::array<int, kMaxColumns> codes_{};
  // The separator when the header shows no other.
  char separator_ = '\t';
  int context_ = 0;
  // Set when track rows are keyed by path or file name.
  bool keyFlag_ = false;
  // Songs grouped by lower-case title, or by file name below. A group of several songs marks an
  // ambiguous key, which findTrack refuses. The pointers are not owned, so the songs must stay in
  // the engine while the importer is in use.
  std::unordered_map<std::string, std::vector<Song*>> byTitle_;
  std::unordered_map<std::string, std::vector<Song*>> byFileName_;
};

bool DataImporter::parseHeader(std::string_view header) {
  // The first character that is neither a letter, a digit nor a blank becomes the separator:
  // "Name;Artist" gives ';'. A tab counts as blank, so a header split by tabs runs through the
  // loop and keeps the default.
  for (char c : header) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && !std::isblank(u)) {
      separator_ = c;
      break;
    }
  }
  const std::vector<std::string_view> words = split(header, separator_);
  if (words.empty()) {
    message = L"No fields specified.";
    return false;
  }
  // Compared with spec.kinds: an import of tracks that names "upc" is refused, as that entry
  // carries only the album bit.
  const int bit = 1 << kind_;
  for (std::string_view w : words) {
    const std::string word(w);
    int code = -1;
    for (size_t i = 0; i < kColumns.size(); ++i)
      if (::strcasecmp(word.c_str(), kColumns[i].word) == 0) code = static_cast<int>(i);
    if (code < 0) {
      message = L"Unrecognized field: " + toWideString(word);
      return false;
    }
    const ColumnSpec& spec = kColumns[static_cast<size_t>(code)];
    if ((spec.kinds & bit) == 0) {
      message = spec.refusal ? spec.refusal : L"Invalid field.";
      return false;
    }
    // Columns are looked up by code, so a second one of the same code could never be found; "skip"
    // is exempt as it is not looked up.
    if (code != kSkip && has(code)) {
      message = L"Each field can only appear at most once: " + toWideString(word);
      return false;
    }
    // Only repeated "skip" columns can get here; the column table is full.
    if (columnCount_ == kMaxColumns) {
      message = L"Invalid field.";
      return false;
    }
    codes_[static_cast<size_t>(columnCount_++)] = code;
  }
  if (kind_ == kImportArtists && !has(kName) && !has(kTrack)) {
    message = L"Artist import requires Name field.";
    return false;
  }
  if (kind_ == kImportAlbums && !has(kName) && !has(kUpc) && !has(kPath) && !has(kTrack)) {
    message = L"Album import requires Name, UPC, or Path field.";
    return false;
  }
  if (kind_ == kImportTracks) {
    if (!has(kName) && !has(kPath) && !has(kFile)) {
      message = L"Track import requires Name or Path field.";
      return false;
    }
    // With a path or file column to identify the song, a name cell is free to carry a new title;
    // without one, the name is itself the key.
    keyFlag_ = has(kPath) || has(kFile);
    const bool titles = has(kName);
    const bool files = has(kFile);
    // The maps are filled once here, so that a row costs a lookup and not a pass over the whole
    // library. They are not updated when titles change, which does no harm: importRow sets titles
    // only when keyFlag_ is on, and findTrack then does not use byTitle_.
    for (const auto& song : engine_->songs) {
      if (titles) byTitle_[lowerBytes(toUTF8(song->title))].push_back(song.get());
      if (files && song->fileName)
        byFileName_[lowerBytes(toUTF8(song->fileName))].push_back(song.get());
    }
  }
  return true;
}

// Null means either that there is no track column or that its path is unknown; in both cases
// importRow goes on to try the name.
Song* DataImporter::keyTrackSong(const std::vector<std::string_view>& values) const {
  const int column = columnOf(kTrack);
  if (column < 0) return nullptr;
  return engine_->findSongByPath(toWideString(values[static_cast<size_t>(column)]));
}

// The path takes precedence over the file name, and the file name over the title. A path that
// finds nothing is final: the weaker keys are not tried.
Song* DataImporter::findTrack(const std::vector<std::string_view>& values) const {
  if (const int column = columnOf(kPath); column >= 0)
    return engine_->findSongByPath(toWideString(values[static_cast<size_t>(column)]));
  const bool byFile = has(kFile);
  // Cannot be -1 here: parseHeader refuses a track import that has none of the three key columns,
  // and the path case has already returned.
  const int column = columnOf(byFile ? kFile : kName);
  const auto& map = byFile ? byFileName_ : byTitle_;
  const auto at = map.find(lowerBytes(std::string(values[static_cast<size_t>(column)])));
  // Two songs sharing a title or file name leave the choice open, so the row fails and neither is
  // changed.
  if (at == map.end() || at->second.size() != 1) return nullptr;
  return at->second.front();
}

template <class Item, class Setter>
void DataImporter::setUserFields(Item* item, Setter set,
                                 const std::vector<std::string_view>& values) const {
  // Runs over the columns in file order and passes empty cells on to the setter as well.
  const int bit = 1 << kind_;
  for (int i = 0; i < columnCount_; ++i) {
    const ColumnSpec& spec = kColumns[static_cast<size_t>(codes_[static_cast<size_t>(i)])];
    if (spec.key && (spec.storedBy & bit))
      set(item, spec.key, toWideString(values[static_cast<size_t>(i)]));
  }
}

// The one item whose name equals the value without case, or null.
template <class List>
auto uniqueByName(const List& items, std::string_view value) -> decltype(items.front().get()) {
  const std::string wanted(value);
  decltype(items.front().get()) found = nullptr;
  for (const auto& item : items) {
    if (::strcasecmp(toUTF8(item->name).c_str(), wanted.c_str()) != 0) continue;
    // A second match makes the name ambiguous, so no item is returned instead of the first.
    if (found) return nullptr;
    found = item.get();
  }
  return found;
}

// Returns false when the row does not fit the header or no item can be settled on; importData then
// copies the row to the error file. Needs a successful parseHeader first.
bool DataImporter::importRow(std::string_view row) {
  size_t first = 0;
  while (first < row.size() && std::isspace(static_cast<unsigned char>(row[first]))) ++first;
  // A blank row is no failure and is counted as imported.
  if (first == row.size()) return true;
  const std::vector<std::string_view> values = split(row, separator_);
  // Must come before any cell is read, because the code below indexes values by column position
  // without another check. Cells have no quoting: with a comma separator, a value that contains a
  // comma splits in two and the row is refused.
  if (static_cast<int>(values.size()) != columnCount_) return false;
  const int nameColumn = columnOf(kName);

  if (kind_ == kImportArtists) {
    Song* key = keyTrackSong(values);
    Artist* artist = key ? key->artist : nullptr;
    // The name is tried only when no key track was found. A key track without an artist ends the
    // row, even if the name would match one.
    if (!key && nameColumn >= 0)
      artist = uniqueByName(engine_->artists, values[static_cast<size_t>(nameColumn)]);
    if (!artist) return false;
    setUserFields(artist, setArtistUserField, values);
    return true;
  }
  if (kind_ == kImportAlbums) {
    Song* key = keyTrackSong(values);
    Album* album = key ? key->album : nullptr;
    if (!key && nameColumn >= 0)
      album = uniqueByName(engine_->albums, values[static_cast<size_t>(nameColumn)]);
    if (!album) return false;
    setUserFields(album, setAlbumUserField, values);
    return true;
  }

  Song* song = findTrack(values);
  if (!song) return false;
  for (int i = 0; i < columnCount_; ++i) {
    const std::wstring value = toWideString(values[static_cast<size_t>(i)]);
    switch (codes_[static_cast<size_t>(i)]) {
      case kName:
        // When the title is the key it already matched without case, so it is left as it stands.
        if (keyFlag_) song->setTitle(value);
        break;
      // An empty cell leaves the grouping alone rather than making a
      // nameless artist, album or genre.
      case kArtist: {
        const std::wstring name = titleCase(value, true);
        if (name.empty()) break;
        // A difference in case alone keeps the current artist: a cell "ABBA" leaves a song whose
        // artist is "Abba" untouched. Album and genre follow the same rule.
        if (!song->artist || compareNoCase(name.c_str(), song->artist->name.c_str()) != 0)
          song->artist = engine_->getArtist(name, context_);
        break;
      }
      case kAlbum: {
        const std::wstring name = titleCase(value, true);
        if (name.empty()) break;
        if (!song->album || compareNoCase(name.c_str(), song->album->name.c_str()) != 0) {
          Album* album = engine_->getAlbum(name, song, context_);
          // getAlbum may return the album the song is already on, and then there is nothing to
          // move.
          if (album != song->album) song->setAlbum(album);
        }
        break;
      }
      case kGenre: {
        const std::wstring name = titleCase(value, true);
        if (name.empty()) break;
        if (!song->genre || compareNoCase(name.c_str(), song->genre->name.c_str()) != 0)
          song->genre = engine_->getGenre(name, context_);
        break;
      }
      default:
        break;
    }
  }
  setUserFields(song, setSongUserField, values);
  return true;
}

}  // namespace

// Returns true when at least one data row was read, even if none could be imported; the counts in
// message and a non-empty errorFile tell of failed rows. Exceptions are logged and turned into
// false, so none reaches the caller from the import.
bool importData(Engine* engine, int kind, const std::wstring& path, std::wstring& message,
                std::wstring& errorFile) {
  errorFile.clear();
  bool resultSet = false;
  try {
    FilePtr file(wfopen(path.c_str(), L"rt"));
    if (!file) {
      message = L"Unable to open file: " + path;
      return false;
    }
    std::string whole;
    DataImporter importer(engine, kind);
    FilePtr errors;
    bool errorFileTried = false;
    int rows = 0;
    int imported = 0;
    bool header = true;
    // Lives outside the loop because readLine gets it by address and its value must carry over
    // from one call to the next.
    int lastEnd = 0;
    for (;;) {
      // Asked before each line, so a cancel takes effect between rows and keeps the rows already
      // imported.
      if (engine->listener && engine->listener->isCancelled(0)) {
        importer.message = L"Import cancelled.";
        break;
      }
      if (!readLine(whole, file.get(), &lastEnd)) break;
      const std::string line = trim(whole.c_str());  // the text ends at a zero byte
      if (header) {
        header = false;
        // A refused header ends the loop with rows at 0, and the importer's message is then the
        // one reported.
        if (!importer.parseHeader(line)) break;
        continue;
      }
      ++rows;
      if (importer.importRow(line)) {
        ++imported;
        continue;
      }
      // The error file is made at the first failed row, so a clean import leaves none behind. It
      // is tried only once: if it cannot be opened, errorFile stays empty and later failures are
      // just counted.
      if (!errors && !errorFileTried) {
        errorFileTried = true;
        const std::wstring errorPath = makeTempFilePath();
        errors.reset(wfopen(errorPath.c_str(), L"wt"));
        if (errors) errorFile = errorPath;
      }
      if (errors) std::fprintf(errors.get(), "** Error importing: %s\n", line.c_str());
    }
    file.reset();
    // The counts win over the importer's message: with 3 rows read and 2 imported, the text is
    // "Imported 2 of 3 rows.", also after a cancel.
    if (rows > 0) {
      message =
          L"Imported " + formatThousands(imported) + L" of " + formatThousands(rows) + L" rows.";
    } else {
      message = importer.message.empty() ? L"Error importing data." : importer.message;
    }
    // From here on message holds the real outcome, and the handler below must not replace it if a
    // later step throws.
    resultSet = true;
    if (imported > 0) engine->setModified(false);
    // Closes the error file, and so flushes it, before the caller gets its path.
    errors.reset();
    return rows > 0;
  } catch (...) {
    logException(L"importData");
    if (!resultSet) message = L"Error importing data.";
    return false;
  }
}

}  // namespace Corvanta
