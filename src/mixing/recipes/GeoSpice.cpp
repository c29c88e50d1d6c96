#include "mixing/recipes/GeoSpice.h"

#include <cstdio>

#include "base/Numeric.h"
#include "base/Xml.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Song.h"
#include "mixing/ArtistDistance.h"
#include "mixing/recipes/MetricText.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/Weight.h"
#include "library/ExtDataRecord.h"

namespace Corvanta {

const char* const countryNames[kCountryCount] = {
    "Afghanistan",
    "Albania",
    "Algeria",
    "Andorra",
    "Angola",
    "Anguilla",
    "Antigua And Barbuda",
    "Argentina",
    "Armenia",
    "Aruba",
    "Australia",
    "Austria",
    "Azerbaijan",
    "Bahamas",
    "Bahrain",
    "Bangladesh",
    "Barbados",
    "Belarus",
    "Belgium",
    "Belize",
    "Bermuda",
    "Bolivia",
    "Bosnia And Herzegovina",
    "Botswana",
    "Brazil",
    "Brunei Darussalam",
    "Bulgaria",
    "Burkina Faso",
    "Cambodia",
    "Cameroon",
    "Canada",
    "Cape Verde",
    "Cayman Islands",
    "Chile",
    "China",
    "Colombia",
    "Comoros",
    "Costa Rica",
    "Cote D'ivoire",
    "Croatia",
    "Cuba",
    "Cyprus",
    "Czech Republic",
    "Denmark",
    "Dominica",
    "Dominican Republic",
    "Ecuador",
    "Egypt",
    "El Salvador",
    "Eritrea",
    "Estonia",
    "Ethiopia",
    "Faroe Islands",
    "Fiji",
    "Finland",
    "France",
    "French Polynesia",
    "Gabon",
    "Georgia",
    "Germany",
    "Ghana",
    "Gibraltar",
    "Greece",
    "Greenland",
    "Grenada",
    "Guam",
    "Guatemala",
    "Guyana",
    "Haiti",
    "Honduras",
    "Hong Kong",
    "Hungary",
    "Iceland",
    "India",
    "Indonesia",
    "Iraq",
    "Ireland",
    "Islamic Republic Of Iran",
    "Israel",
    "Italy",
    "Jamaica",
    "Japan",
    "Jordan",
    "Kazakhstan",
    "Kenya",
    "Kuwait",
    "Kyrgyzstan",
    "Latvia",
    "Lebanon",
    "Libyan Arab Jamahiriya",
    "Liechtenstein",
    "Lithuania",
    "Luxembourg",
    "Macao",
    "Madagascar",
    "Malawi",
    "Malaysia",
    "Maldives",
    "Mali",
    "Malta",
    "Martinique",
    "Mauritius",
    "Mexico",
    "Monaco",
    "Mongolia",
    "Morocco",
    "Mozambique",
    "Myanmar",
    "Namibia",
    "Nepal",
    "Netherlands",
    "Netherlands Antilles",
    "New Caledonia",
    "New Zealand",
    "Nicaragua",
    "Nigeria",
    "Northern Mariana Islands",
    "Norway",
    "Oman",
    "Pakistan",
    "Panama",
    "Paraguay",
    "Peru",
    "Poland",
    "Portugal",
    "Puerto Rico",
    "Qatar",
    "Republic Of Korea",
    "Republic Of Moldova",
    "Reunion",
    "Romania",
    "Russian Federation",
    "Rwanda",
    "Saint Kitts And Nevis",
    "Saint Lucia",
    "Saint Vincent And The Grenadines",
    "Samoa",
    "San Marino",
    "Saudi Arabia",
    "Senegal",
    "Serbia",
    "Serbia And Montenegro",
    "Seychelles",
    "Sierra Leone",
    "Singapore",
    "Slovakia",
    "Slovenia",
    "South Africa",
    "Spain",
    "Sri Lanka",
    "Sudan",
    "Suriname",
    "Swaziland",
    "Sweden",
    "Switzerland",
    "Syrian Arab Republic",
    "Taiwan",
    "Thailand",
    "The Democratic Republic Of The Congo",
    "The Former Yugoslav Republic Of Macedonia",
    "Togo",
    "Trinidad And Tobago",
    "Tunisia",
    "Turkey",
    "Turkmenistan",
    "U.S. Virgin Islands",
    "Uganda",
    "Ukraine",
    "United Arab Emirates",
    "United Kingdom",
    "United Republic Of Tanzania",
    "United States",
    "Uruguay",
    "Uzbekistan",
    "Venezuela",
    "Viet Nam",
    "Yemen",
    "Zambia",
    "Zimbabwe",
};

namespace {

const int16_t* countryList(const Artist* artist) {
  return artistWeightedList(artist, Artist::kCountryWeightsField);
}

}  // namespace

std::unique_ptr<Spice> GeoJar::create() { return std::make_unique<GeoSpice>(); }

XmlElementSpec* GeoJar::addAttributes(XmlElementSpec& shared) {
  for (const char* name : {"cond", "core", "weight", "threshold", "type"})
    shared.addAttribute(name);
  return &shared;
}

SpiceJar* getGeoJar() {
  static GeoJar jar;
  return &jar;
}

void writeGeoJson(MetricText& text, const int16_t* list) {
  if (list == nullptr) return;
  std::string out = ",\"geo\":[";
  const int count = list[0];
  char buffer[96];
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    const int id = list[1 + 2 * i];
    out += "{\"code\":\"";
    if (id >= 0 && id < kCountryCount) {
      out += countryNames[id];
    } else {
      // An id the table does not know: its number stands for the name.
      snprintf(buffer, sizeof buffer, "%d", id);
      out += buffer;
    }
    snprintf(buffer, sizeof buffer, "\",\"wt\":%d}", list[2 + 2 * i]);
    out += buffer;
  }
  out += ']';
  appendMetricText(text, out);
}

std::unique_ptr<GeoSpice> GeoSpice::createForList(std::unique_ptr<int16_t[]> list) {
  return createLocked<GeoSpice>(std::move(list));
}

bool GeoSpice::init(RecipeBook& book, Recipe& recipe, const XmlNode& element) {
  readListAttributes(book, recipe, element, L"Geo");
  return true;
}

std::string GeoSpice::toString() const { return describeList("geo"); }

void GeoSpice::addSongData(MusicData* data, ExtDataRecord& record) {
  if (data->getDataSource() != MusicData::kLibrarySource) return;
  if (const int16_t* list = countryList(static_cast<Song*>(data)->artist))
    record.setProperty204List(copySparseVector16(list));
}

std::unique_ptr<SongDistance> GeoSpice::modifyMultiSongDistance(
    MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds,
    std::unique_ptr<SongDistance> inner) {
  if (!ruleConditionHolds(mix, library, condition.get(), seeds, anySeed)) return inner;
  const double w = ruleValue(mix, library, weightExpression, weight);
  if (w == 0.0) return inner;
  const double t = ruleValue(mix, library, thresholdExpression, threshold);
  auto d = std::make_unique<GeoDistance>(std::move(inner), 1.0 / w, t);
  const bool built = referenceList ? d->buildFromList(library, referenceList.get())
                                   : d->buildFromSongSeeds(library, seeds);
  if (built) return d;
  return std::move(d->songInner);
}

std::unique_ptr<ProfileProviderDistance> GeoSpice::modifyMultiProfileDistance(
    ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds,
    std::unique_ptr<ProfileProviderDistance> inner) {
  if (!ruleConditionHolds(mix, library, condition.get())) return inner;
  const double w = ruleValue(mix, library, weightExpression, weight);
  if (w == 0.0) return inner;
  const double t = ruleValue(mix, library, thresholdExpression, threshold);
  auto d = std::make_unique<GeoDistance>(std::move(inner), 1.0 / w, t);
  const bool built = referenceList ? d->buildFromList(library, referenceList.get())
                                   : d->buildFromProfileSeeds(library, seeds);
  if (built) return d;
  return std::move(d->profileInner);
}

namespace {

std::unique_ptr<GeoFilter> makeGeoFilter(double t, const int16_t* reference,
                                         const std::vector<MusicData*>& seeds) {
  auto f = std::make_unique<GeoFilter>(t);
  if (reference) {
    f->referenceLists.push_back(reference);
  } else {
    for (MusicData* seed : seeds) {
      if (seed->getDataSource() != MusicData::kLibrarySource) continue;
      if (const int16_t* list = countryList(static_cast<Song*>(seed)->artist))
        f->referenceLists.push_back(list);
    }
  }
  if (f->referenceLists.empty()) return nullptr;
  return f;
}

std::unique_ptr<GeoFilter> makeGeoFilter(double t, const int16_t* reference,
                                         const std::vector<ProfileProvider*>& seeds) {
  auto f = std::make_unique<GeoFilter>(t);
  if (reference) {
    f->referenceLists.push_back(reference);
  } else {
    for (ProfileProvider* seed : seeds) {
      if (seed->getType() != ProfileProvider::kArtistType) continue;
      if (const int16_t* list = countryList(static_cast<Artist*>(seed->getObject())))
        f->referenceLists.push_back(list);
    }
  }
  if (f->referenceLists.empty()) return nullptr;
  return f;
}

GenreFilter* install(std::unique_ptr<GeoFilter> f, GenreFilter* filter,
                     std::vector<std::unique_ptr<GenreFilter>>& owned) {
  if (!f) return filter;
  f->innerFilter = filter;
  GenreFilter* made = f.get();
  owned.push_back(std::move(f));
  return made;
}

}  // namespace

GenreFilter* GeoSpice::modifySongFilter(GenreFilter* filter, MixEngine* mix, Engine* library, int,
                                        const std::vector<MusicData*>& seeds,
                                        std::vector<std::unique_ptr<GenreFilter>>& owned) {
  if (!ruleConditionHolds(mix, library, condition.get(), seeds, anySeed)) return filter;
  const double t = ruleValue(mix, library, thresholdExpression, threshold);
  return install(makeGeoFilter(t, referenceList.get(), seeds), filter, owned);
}

GenreFilter* GeoSpice::modifyProfileFilter(GenreFilter* filter, ProfileMixEngine* mix,
                                           Engine* library, int,
                                           const std::vector<ProfileProvider*>& seeds,
                                           std::vector<std::unique_ptr<GenreFilter>>& owned) {
  if (!ruleConditionHolds(mix, library, condition.get())) return filter;
  const double t = ruleValue(mix, library, thresholdExpression, threshold);
  return install(makeGeoFilter(t, referenceList.get(), seeds), filter, owned);
}

std::unique_ptr<SpiceMetric> GeoSpice::makeSongMetric(MixEngine* mix, Engine* library,
                                                      const std::vector<MusicData*>& seeds) {
  if (!ruleConditionHolds(mix, library, condition.get(), seeds, anySeed)) return nullptr;
  const double t = ruleValue(mix, library, thresholdExpression, threshold);
  return makeGeoFilter(t, referenceList.get(), seeds);
}

std::unique_ptr<SpiceMetric> GeoSpice::makeProfileMetric(
    MixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) {
  if (!ruleConditionHolds(mix, library, condition.get())) return nullptr;
  const double t = ruleValue(mix, library, thresholdExpression, threshold);
  return makeGeoFilter(t, referenceList.get(), seeds);
}

void GeoSpice::writeArtistJson(MetricText& text, Artist* artist) {
  writeGeoJson(text, countryList(artist));
}

void GeoSpice::writeAlbumJson(MetricText&, Album*) {}

void GeoSpice::writeSongJson(MetricText& text, Song* song) {
  if (song->artist) writeArtistJson(text, song->artist);
}

bool GeoFilter::matchesArtist(const Artist* artist) const {
  const int16_t* list = countryList(artist);
  if (list == nullptr) return false;
  for (const int16_t* reference : referenceLists)
    if (sparseVectorAngle(list, reference) < threshold) return true;
  return false;
}

bool GeoFilter::acceptAlbum(Album*) { return false; }

bool GeoFilter::acceptArtist(Artist* artist) {
  return matchesArtist(artist) && (!innerFilter || innerFilter->acceptArtist(artist));
}

bool GeoFilter::acceptSong(Song* song) {
  return song->artist && acceptArtist(song->artist) &&
         (!innerFilter || innerFilter->acceptSong(song));
}

bool GeoFilter::matchArtist(Artist* artist) { return matchesArtist(artist); }
bool GeoFilter::matchAlbum(Album*) { return false; }
bool GeoFilter::matchSong(Song* song) { return song->artist && acceptArtist(song->artist); }

}  // namespace Corvanta
