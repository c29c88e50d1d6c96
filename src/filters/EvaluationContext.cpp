/*
 * Prepares what one evaluation reads: construction registers the filter language, then stores the
 * recipe's checkboxes and sliders as number nodes under their parameter names. Lookups made later
 * answer null for an unknown parameter or an unusable seed.
 */
#include "filters/EvaluationContext.h"

#include "filters/ExpressionHooks.h"
#include "filters/FilterRegistration.h"
#include "filters/OperatorNodes.h"
#include "library/Artist.h"
#include "library/MusicData.h"
#include "library/Song.h"

namespace Corvanta {

EvaluationContext::EvaluationContext(Engine* engine, Song* song, Recipe* parameterSource)
    : engine(engine), song(song) {
  registerFilterLanguage();
  loadParams(parameterSource);
}

EvaluationContext::~EvaluationContext() = default;

void EvaluationContext::setParam(const std::wstring& name, ExpressionNode value) {
  params[name] = std::move(value);
}

void EvaluationContext::loadParams(Recipe* source) {
  // Without an installed hook the map is left as it was, just as for a null source.
  if (!source || !expressionHooks().recipeControls) return;
  std::vector<RecipeControlValue> controls;
  expressionHooks().recipeControls(source, controls);
  for (const RecipeControlValue& control : controls) {
    if (control.kind == RecipeControlValue::kCheckbox)
      setParam(control.parameter, std::make_unique<NumberExpression>(control.checked ? 1.0 : 0.0));
    else if (control.kind == RecipeControlValue::kSlider)
      setParam(control.parameter, std::make_unique<NumberExpression>(control.value));
  }
}

const Expression* EvaluationContext::findParam(const std::wstring& name) const {
  auto found = params.find(name);
  return found == params.end() ? nullptr : found->second.get();
}

Song* EvaluationContext::currentSeed() const {
  if (seedIndex >= seeds.size()) return nullptr;
  MusicData* seed = seeds[seedIndex];
  // The cast below is unchecked, so the data source must be tested first; a seed from elsewhere
  // counts as no seed.
  if (!seed || seed->getDataSource() != MusicData::kLibrarySource) return nullptr;
  return static_cast<Song*>(seed);
}

Artist* specificArtistOf(const Song* song) {
  if (!song) return nullptr;
  const auto id = song->getCustomField(Song::kSpecificArtistField);
  Artist* artist = song->artist;
  // An id of 0 means no particular sub-artist is chosen. With sub-artists 3 and 7, id 7 gives the
  // second, while an unmatched id 9 falls through to the song's artist.
  if (id == 0 || !artist) return artist;
  for (const auto& sub : artist->subArtists)
    if (sub && sub->serviceId == id) return sub.get();
  return artist;
}

}  // namespace Corvanta
