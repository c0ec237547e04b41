#pragma once
// Hangul composition from single jamo key presses. One process-wide syllable (a Johab
// code) is being composed; it belongs to the main thread. Text is CP949.
#include <cstddef>
#include <cstdint>

enum HangulJamoKind { kHangulConsonant = 0, kHangulVowel = 1 };

// Adds a jamo to the syllable being composed. kind 0: `jamo` is an initial-consonant
// number (2 = ㄱ ... 20 = ㅎ); kind 1: a medial number (3 = ㅏ ... 29 = ㅣ). `buffer`
// (bufferSize bytes) holds the typed text and *pos is the offset just behind it; the
// composed syllable takes the two bytes before *pos. *pos moves behind what was
// written. mode 1 enables the doubled consonants and disables the doubled vowels.
// Returns 0 when rejected (nothing changes), 1 when the current syllable changed, 2
// when it was completed and a new one started.
int HangulComposeInput(int kind, int jamo, char* buffer, size_t bufferSize, size_t* pos, int mode);
// Removes the last part of the syllable being composed (1), or the last character
// before *pos when none is being composed (1); with nothing before *pos there is
// nothing to remove (0). When the syllable's last part goes, its two bytes are
// cleared, the state resets and the result is 0.
int HangulComposeBackspace(char* buffer, size_t bufferSize, size_t* pos, int mode);
void HangulComposeReset();
int HangulHasInitial();
int HangulHasFinal();
// The syllable being composed as CP949 (two bytes and a terminator; empty when none).
void HangulGetCurrent(char out[3]);
uint16_t HangulCurrentJohab();

// Sets the initial of `*code` to the doubled `consonant` when doubling is allowed in
// `mode`, else to the consonant itself.
void HangulSetDoubleInitial(int consonant, uint16_t* code, int mode);
// Writes the initial and medial fields of a Johab code given as (high, low) as "%x%x".
int FormatJohabFields(const unsigned char bytes[2], char* out, size_t outSize);
