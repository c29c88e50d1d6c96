#pragma once

#include <string>
#include <vector>

namespace Corvanta {

class AutoTagEdits;
class Engine;
class Song;

// Tag edits read out of text with a naming pattern (the reverse of
// expansion): each field of the pattern whose value differs from the song's
// present one becomes an accepted row appended to proposals (owned by the
// caller). Nothing is proposed when the text does not match the pattern.
// With folders read, '\' in the pattern stands for a '/' in the text.
void parseNameWithPattern(Engine* engine, Song* song, const std::wstring& text,
                          const std::string& pattern, std::vector<AutoTagEdits*>& proposals,
                          bool withFolders, bool ignoreCase, bool trimCompare);

// The pattern laid over the song's file name without extension and, for
// each '\' in it, one more folder above.
void proposeTagsFromFileName(Engine* engine, Song* song, const std::string& pattern,
                             std::vector<AutoTagEdits*>& proposals, bool ignoreCase,
                             bool trimCompare);

// formatPattern expanded for the song, then read with pattern.
void proposeTagsFromText(Engine* engine, Song* song, const std::string& formatPattern,
                         const std::string& pattern, std::vector<AutoTagEdits*>& proposals,
                         bool ignoreCase, bool trimCompare);

}  // namespace Corvanta
