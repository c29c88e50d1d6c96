// Feeds arbitrary text to the filter expression parser (the first byte picks
// the parse flags). A tree that parses is printed, copied, parsed again from
// its printed form and evaluated as a number, a text and a display value
// against a small library song, seeds and parameters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "filters/ExpressionParser.h"
#include "filters/FieldNodeWords.h"
#include "filters/FilterRegistration.h"
#include "filters/OperatorNodes.h"
#include "filters/SongFilterRegistration.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/MusicData.h"
#include "library/Song.h"

namespace {

using namespace Corvanta;

// A seed that isn't a Song, with fixed answers and no profile, so that evaluation also meets music
// data lacking what a song would have.
class CatalogueSeed : public MusicData {
 public:
  bool isAnalysed() const override { return true; }
  int getDataSource() const override { return kCatalogueSource; }
  Profile* getProfile() override { return nullptr; }
  void* getObject() override { return this; }
  int getType() override { return kVirtualType; }
  int32_t getCoreGenres() override { return 0; }
};

// Everything expressions are evaluated against. It is built once and reused for all inputs.
struct World {
  Engine library;
  Song* song;
  Song seed;
  CatalogueSeed catalogue;
  Genre genre;

  World() {
    // The language and the filters are registered before the first text is parsed, because the
    // static World is constructed ahead of parseExpression.
    registerFilterLanguage();
    registerSongFilters();
    acousticFieldsEnabled = true;
    catalogFieldsEnabled = true;
    auto* s = new Song();
    s->folder = library.internString(L"/music");
    s->fileName = library.internString(L"a.mp3");
    s->title = L"Love Song";
    s->artist = library.getArtist(L"Artist", 0);
    s->genre = library.getGenre(L"Rock", 0);
    s->setAlbum(library.getAlbum(L"Album", s, 0));
    s->year = 1999;
    s->track = 3;
    s->setCustomField(Song::kRatingField, 4);
    s->setNamedField(Song::kNamedFieldsField, L"mood", L"happy");
    library.insertSong(s);
    song = s;
    seed.year = 1975;
    genre.name = L"Jazz";
  }
};

void exercise(World& w, const Expression& tree, int flags) {
  EvaluationContext context(&w.library, w.song);
  // Three kinds of seed: a song with little more than a year, the catalogue item, and the library
  // song itself.
  context.seeds = {&w.seed, &w.catalogue, w.song};
  context.genre = flags == 1 ? &w.genre : nullptr;
  context.setParam(L"x", std::make_unique<NumberExpression>(2));
  // A tree that refers to the parameter "self" meets a copy of itself here. It gets a clone
  // because the caller goes on using the tree.
  context.setParam(L"self", tree.clone());
  evaluateExpression(context, &tree);
  // Evaluating as text may throw, and that counts as a normal outcome. The other calls stand
  // outside the try, so an exception from them ends the run.
  try {
    evaluateExpressionString(context, &tree);
  } catch (...) {
  }
  formatExpressionValue(context, &tree);
  testExpressionPerSeed(context, &tree, context.seeds, true);
  testExpressionPerSeed(context, &tree, context.seeds, false);
  countSeedReferences(&tree);
  countPlaylistReferences(&tree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size == 0) return 0;
  // The remainder maps any byte to 0, 1 or 2: 'a' is 97 and gives 1, the value for which
  // exercise() sets a genre.
  const int flags = data[0] % 3;
  // The copy adds the terminating zero that c_str() needs. A zero byte within the input ends the
  // text early, and an input of one byte gives an empty text.
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  ExpressionNode tree = parseExpression(text.c_str(), flags);
  if (!tree) return 0;
  const std::string printed = tree->toString();
  ExpressionNode copy = tree->clone();
  // A clone must print exactly like its source; the trap makes the fuzzer report a difference.
  if (copy->toString() != printed) __builtin_trap();
  exercise(world, *tree, flags);
  // A printed form that doesn't parse again is passed over, not reported.
  if (ExpressionNode again = parseExpression(printed.c_str(), flags))
    exercise(world, *again, flags);
  return 0;
}
