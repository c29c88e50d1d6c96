#pragma once

namespace Corvanta {

// Host switches that admit the acoustic words (and the keyword "acoustic")
// and the catalogue words. Off unless the host turns them on before parsing.
extern bool acousticFieldsEnabled;
extern bool catalogFieldsEnabled;

// Adds the field words to the identifier lookup; start-up, once.
void registerFieldWords();

}  // namespace Corvanta
