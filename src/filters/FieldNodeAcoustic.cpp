/*
 * Turns the acoustic analysis stored with a song into numbers a filter can compare. A raw 16-bit
 * value passes through a fixed table of scales and offsets, while energy and mood energy are left
 * to the song services. The nodes ask the context for its subject at each evaluation and answer 0
 * without one, so a result of 0 does not prove that a song was measured.
 */
#include <cstdio>

#include "filters/FieldNode.h"
#include "filters/SongFieldServices.h"
#include "library/Song.h"

namespace Corvanta {

namespace {

// The offset is in the scaled unit, not the raw one, because it is subtracted after the division;
// a negative offset therefore raises the result.
struct AcousticScale {
  double offset;
  double scale;
};

// Brings each analyser value to a comparable range.
constexpr AcousticScale kScales[kAcousticValueCount] = {
    {-11913.0, 2.75052463695123},
    {-1643.0394999999999, 25.769934499679717},
    {-655.745, 49.96911909355009},
    {-2918.44, 11.227573635229781},
    {-110.55175, 382.5898108768437},
    {-41.80955, 783.7204657787515},
    {-49.9091, 656.5335780448856},
    {-528.095, 62.0475482630966},
    {-283.5, 115.58024691358024},
    {-54.91131, 627.0153346744819},
    {-145.051, 225.89985591274797},
    {37.645799999999994, 1196.7057448595745},
    {-26.44475, 1239.0739182635496},
    {-22.839850000000002, 1631.444909420876},
    {-17.5, 1872.4},
    {-43.5, 753.264367816092},
    {-9.7939361, 3354.15965494913},
    {-18.53566, 1223.5102762615782},
    {-2.52493, 12977.389472183388},
    {-3.75151, 8734.349635213553},
    {-3.14045, 10433.855020777279},
    {-7.72275, 4242.918649444822},
    {-3.5, 9362.000000000002},
    {-0.4716449, 71344.26246641211},
    {-0.3408635, 96129.38903696055},
    {-0.4139287231184951, 80712.17472436745},
    {-0.3210585, 102059.28203115633},
    {-0.44466031486499996, 73689.9581649155},
    {-0.532917, 67734.98045490158},
    {-0.3947955, 82997.39991970526},
    {-0.1909794207741942, 198755.87357903857},
    {-0.137091, 239016.4197503848},
    {-0.0059133265, 5656335.2136860285},
    {-0.487013, 67281.57153915809},
    {-0.1509435, 217081.22575665728},
};

}  // namespace

double scaledAcousticValue(int index, int16_t raw) {
  if (index < 0 || index >= kAcousticValueCount) return 0.0;
  // For index 4, raw 0 gives 110.55 and raw 3826 gives about 10.00 + 110.55 = 120.55. The cast
  // makes the division a floating-point one.
  return static_cast<double>(raw) / kScales[index].scale - kScales[index].offset;
}

double AcousticParamExpression::evaluate(EvaluationContext& context) const {
  const Song* song = context.subject();
  // The index is tested here as well as in scaledAcousticValue, because analysis[index] is read
  // before that function gets to run its own check.
  if (!song || index < 0 || index >= kAcousticValueCount) return 0.0;
  return scaledAcousticValue(index, song->analysis[index]);
}

std::string AcousticParamExpression::toString() const {
  char text[32];
  std::snprintf(text, sizeof text, "acoustic %d", index);
  return text;
}

double SongIDExpression::read(const Song& song) { return song.songId; }

double EnergyExpression::evaluate(EvaluationContext& context) const {
  Song* song = context.subject();
  return song ? energyOfSong(song) : 0.0;
}

double MoodEnergyExpression::evaluate(EvaluationContext& context) const {
  Song* song = context.subject();
  if (!song) return 0.0;
  return mode == 0 ? moodEnergyOfSong(song) : absoluteMoodEnergyOfSong(song);
}

std::string MoodEnergyExpression::toString() const {
  return mode == 0 ? "moodenergy" : "absolutemoodenergy";
}

}  // namespace Corvanta
