/*
 * Counts how many library items each rule of a recipe accepts and writes the counts as JSON text.
 * The Dj methods ask the rules for metrics, drop the rules that give none, list the library's
 * items as raw pointers and hand both to one shared template that counts and writes. Entry stats
 * take another path, where each rule adds its own fragment about one song. The output is part of a
 * larger object, so the commas depend on what the caller has already written.
 */
#include "mixing/recipes/MixMetrics.h"

#include <cstdio>
#include <memory>
#include <string>

#include "base/Escaping.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "mixing/PlaylistLimit.h"
#include "mixing/recipes/Dj.h"
#include "mixing/recipes/MetricText.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/SpiceMetric.h"

namespace Corvanta {

namespace {

// A rule's metric with its running counts. For a locked rule aux counts the items that fail this
// locked rule and no other locked one; for an unlocked rule it counts the items that pass all
// locked rules and this one too.
struct RuleMetric {
  std::unique_ptr<SpiceMetric> metric;
  std::string name;
  bool locked;
  int ct = 0;
  int aux = 0;
};

std::string number(int value) { return std::to_string(value); }

// Counts every item against every metric and writes the report.
template <class Item, class Match>
void writeMetrics(MetricText& text, std::vector<RuleMetric>& metrics,
                  const std::vector<Item>& items, Match match, bool leadingComma, bool songWriter) {
  int lockedCount = 0;
  for (const RuleMetric& m : metrics) lockedCount += m.locked ? 1 : 0;
  // True only when locked and unlocked rules occur together. Without a locked rule, aux of the
  // unlocked ones stays 0, as it would just repeat ct.
  const bool mixed = lockedCount > 0 && lockedCount < static_cast<int>(metrics.size());
  int passing = 0;
  std::vector<char> accepted(metrics.size());
  for (const Item& item : items) {
    int failures = 0;
    RuleMetric* firstFailure = nullptr;
    for (size_t i = 0; i < metrics.size(); ++i) {
      // The answer is kept because aux of an unlocked metric can be settled only after all locked
      // ones have been tested, and they may come later in the list.
      accepted[i] = match(*metrics[i].metric, item) ? 1 : 0;
      if (accepted[i]) {
        ++metrics[i].ct;
      } else if (metrics[i].locked) {
        // Only locked metrics count as failures. With locked A and B, an item that fails just B
        // raises B's aux; one that fails both raises neither.
        if (failures++ == 0) firstFailure = &metrics[i];
      }
    }
    if (failures == 0) {
      ++passing;
      if (mixed)
        for (size_t i = 0; i < metrics.size(); ++i)
          if (!metrics[i].locked && accepted[i]) ++metrics[i].aux;
    } else if (failures == 1) {
      ++firstFailure->aux;
    }
  }
  const int total = static_cast<int>(items.size());

  if (leadingComma) appendMetricText(text, ",");
  appendMetricText(text, "\"metrics\":[");
  bool first = true;
  // Two passes put the locked metrics first while each group keeps the order of the recipe's
  // rules.
  for (bool lockedGroup : {true, false}) {
    for (const RuleMetric& m : metrics) {
      if (m.locked != lockedGroup) continue;
      if (!first) appendMetricText(text, ",");
      first = false;
      appendMetricText(text, "{\"name\":\"");
      appendMetricText(text, escapeBackslashes(m.name));
      appendMetricText(text, "\",\"ct\":");
      appendMetricText(text, number(m.ct));
      appendMetricText(text, ",\"aux\":");
      appendMetricText(text, number(m.aux));
      appendMetricText(text, ",\"total\":");
      appendMetricText(text, number(total));
      if (m.locked) appendMetricText(text, ",\"lock\":1");
      appendMetricText(text, "}");
    }
  }
  // With a single metric this summary is left out. Its count covers items that pass every locked
  // metric, so with no locked metrics it equals the total.
  if (metrics.size() > 1) {
    appendMetricText(text, ",{\"name\":\"overall\",\"ct\":");
    appendMetricText(text, number(passing));
    appendMetricText(text, songWriter ? ",\"aux\":0,\"total\":" : ",\"total\":");
    appendMetricText(text, number(total));
    appendMetricText(text, "}");
  }
  appendMetricText(text, "]");
}

template <class T>
std::vector<T*> rawList(const std::vector<std::unique_ptr<T>>& owned) {
  std::vector<T*> out;
  out.reserve(owned.size());
  for (const auto& item : owned) out.push_back(item.get());
  return out;
}

}  // namespace

void Dj::writeProfileMetrics(MetricText& text, MixEngine* mix, Engine* library,
                             const std::vector<ProfileProvider*>& seeds, bool leadingComma) const {
  // Both early returns come before any output, so not even the leading comma is written when there
  // is nothing to report.
  if (!recipe) return;
  std::vector<RuleMetric> metrics;
  for (const auto& rule : recipe->rules) {
    std::unique_ptr<SpiceMetric> metric = rule->makeProfileMetric(mix, library, seeds);
    if (metric) metrics.push_back({std::move(metric), rule->toString(), rule->isLocked()});
  }
  if (metrics.empty()) return;
  // The first seed alone decides what is counted. An empty list or a null first seed falls back to
  // artists.
  const bool albums =
      !seeds.empty() && seeds.front() && seeds.front()->getType() == ProfileProvider::kAlbumType;
  if (albums) {
    const std::vector<Album*> items = library ? rawList(library->albums) : std::vector<Album*>{};
    writeMetrics(
        text, metrics, items, [](SpiceMetric& m, Album* a) { return m.matchAlbum(a); },
        leadingComma, false);
  } else {
    const std::vector<Artist*> items = library ? rawList(library->artists) : std::vector<Artist*>{};
    writeMetrics(
        text, metrics, items, [](SpiceMetric& m, Artist* a) { return m.matchArtist(a); },
        leadingComma, false);
  }
}

void Dj::writeSongMetrics(MetricText& text, MixEngine* mix, Engine* library,
                          const std::vector<MusicData*>& seeds, bool leadingComma) const {
  if (!recipe) return;
  std::vector<RuleMetric> metrics;
  for (const auto& rule : recipe->rules) {
    std::unique_ptr<SpiceMetric> metric = rule->makeSongMetric(mix, library, seeds);
    if (metric) metrics.push_back({std::move(metric), rule->toString(), rule->isLocked()});
  }
  if (metrics.empty()) return;
  const std::vector<Song*> items = library ? rawList(library->songs) : std::vector<Song*>{};
  writeMetrics(
      text, metrics, items, [](SpiceMetric& m, Song* s) { return m.matchSong(s); }, leadingComma,
      true);
}

void Dj::writeEntryStats(MetricText& text, const ScoredSong& entry,
                         const std::vector<MusicData*>& seeds) const {
  char score[64];
  // Six decimals, so a key of 1.5 becomes 1.500000.
  std::snprintf(score, sizeof score, "%lf", entry.key);
  appendMetricText(text, ",\"stats\":{\"score\":");
  appendMetricText(text, score);
  if (!seeds.empty()) writeSeedMultiplier(text, entry, *this, seeds);
  // The rules' fragments must start with their own comma, since the score member is already
  // written before them.
  if (recipe)
    for (const auto& rule : recipe->rules) rule->writeSongJson(text, entry.song);
  appendMetricText(text, "}");
}

void writeSeedMultiplier(MetricText& text, const ScoredSong&, const Dj&,
                         const std::vector<MusicData*>&) {
  appendMetricText(text, ",\"mult\":0");
}

// Each call tests the whole library anew, and the match methods see every item once, in library
// order.
int countAcceptedArtists(SpiceMetric& metric, Engine& library) {
  int n = 0;
  for (const auto& artist : library.artists) n += metric.matchArtist(artist.get()) ? 1 : 0;
  return n;
}

int countAcceptedAlbums(SpiceMetric& metric, Engine& library) {
  int n = 0;
  for (const auto& album : library.albums) n += metric.matchAlbum(album.get()) ? 1 : 0;
  return n;
}

int countAcceptedSongs(SpiceMetric& metric, Engine& library) {
  int n = 0;
  for (const auto& song : library.songs) n += metric.matchSong(song.get()) ? 1 : 0;
  return n;
}

}  // namespace Corvanta
