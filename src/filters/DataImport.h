#pragma once

#include <string>

namespace Corvanta {

class Album;
class Artist;
class Engine;
class Song;

// Catalogue data from a tab-separated text file (or one separated by the
// first other punctuation of its header), one row per artist, album or
// track, attached to the matching library records as named user fields.
constexpr int kImportArtists = 0;
constexpr int kImportAlbums = 1;
constexpr int kImportTracks = 2;

// Keys of the named user fields.
extern const wchar_t* const kUserFieldPopularity;   // "SR::Popularity"
extern const wchar_t* const kUserFieldInternalID;   // "SR::InternalID"
extern const wchar_t* const kUserFieldUPC;          // "SR::UPC"
extern const wchar_t* const kUserFieldBrowseURL;    // "SR::BrowseURL"
extern const wchar_t* const kUserFieldImageURL;     // "SR::ImageURL"
extern const wchar_t* const kUserFieldSampleURL;    // "SR::SampleURL"
extern const wchar_t* const kUserFieldDownloadURL;  // "SR::DownloadURL"
extern const wchar_t* const kUserFieldComments;     // "SR::Comments"
extern const wchar_t* const kUserFieldPrice;        // "SR::Price"
extern const wchar_t* const kUserFieldLicense;      // "SR::License"
extern const wchar_t* const kUserFieldType;         // "SR::Type"
extern const wchar_t* const kUserFieldStreamURL;    // "SR::StreamURL"
extern const wchar_t* const kUserFieldID;           // "SR::ID"

// The data lines after the header line of the file at path, imported as
// the kind says. True when at least one data row was processed. message
// receives the result ("Imported 3 of 1,204 rows.") or the reason;
// errorFile the temporary file of rejected rows, or "" when none was made.
bool importData(Engine* engine, int kind, const std::wstring& path, std::wstring& message,
                std::wstring& errorFile);

// Named user fields: "" when absent; an empty value removes the key.
std::wstring getSongUserField(const Song* song, const std::wstring& key);
std::wstring getAlbumUserField(const Album* album, const std::wstring& key);
std::wstring getArtistUserField(const Artist* artist, const std::wstring& key);
void setSongUserField(Song* song, const std::wstring& key, const std::wstring& value);
void setAlbumUserField(Album* album, const std::wstring& key, const std::wstring& value);
void setArtistUserField(Artist* artist, const std::wstring& key, const std::wstring& value);

}  // namespace Corvanta
