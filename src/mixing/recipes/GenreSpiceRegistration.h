#pragma once

namespace Corvanta {

// Enters the genre, geo, era, popularity and social jars into the built-in
// rule table, and the lyric text analysis into the library's mixing seam
// (setSongLyrics) and the filter language's hooks (countCommonWords). Call
// once at start-up, before the first recipe load or library load.
void registerArtistRuleKinds();

}  // namespace Corvanta
