#pragma once
// The navigation card as the start screen and the vehicle selection read it: which
// removable drive holds it, and the card's version files (swversion\swversion.info,
// swversion\sdversion.info and NAVI\VANTREL\DATA\KOR\map_version.set). What is read
// goes into the application data; the car type and model written on the card are
// looked up in the model list. UI thread.

// 1 once the card's swversion.info was read / once that card matched the model list.
extern int g_bSdCardRead;
extern int g_bSdModelMatched;
// Clears both flags and what was read from a card into the application data (its
// version lines, car-type and model codes, map version): where a reading of the card
// begins afresh (a new start screen, a card arriving on the vehicle selection).
void ResetCardFlags();

// The map version stored when the card's map file is unreadable or invalid.
extern const char* const kUnknownMapVersion;   // "알 수 없음."

// What one reading of the card found; a result of 1 is not read again.
struct CARD_READ_STATE {
    int swResult = 0;       // swversion.info was read
    int mapResult = 0;      // map_version.set was read and parsed
    int modelMatched = 0;   // the card's car type and model are in the model list
};

// Reads both version files: the sdversion text (empty when that file is unreadable),
// the software line and its car-type and model codes; on a match with the model list
// fills the chosen vehicle and sets state->modelMatched. 1 when swversion.info was
// read, else 0.
int ReadSwVersionInfo(const char* swPath, const char* sdPath, CARD_READ_STATE* state);
// The older one-file reading of a software version file: its last line (each line at
// most 1024 bytes) becomes the software line; its car type is the first '.'-separated
// part and its model the third (the second is a spare part, the fourth the rest of the
// line); a match with the model list fills the chosen vehicle as above. 1 when the
// file was read, else 0.
int ReadSdVersion(const char* path, CARD_READ_STATE* state);
// The map version file, a small JSON object with "map_data_version" (UTF-8, with or
// without a byte-order mark): 1 when read and parsed; else 0 with "알 수 없음." stored.
int ReadMapVersionSet(const char* path);
// Reads what is not read yet from the card root m_sdRoot, when that is a removable
// drive with a card (the card held, when one is). A missing map file leaves the map
// texts as they are. Once swversion.info was read the card is held (drive_scan.h).
// Returns state->swResult.
int ReadSdCardInfo(CARD_READ_STATE* state);
// Scans the drives with the start screen's rule (drive_scan.h: the drive the user
// chose, else the drive that holds a card's version file) and stores the card root it
// gives: true when it is a removable drive.
bool DetectSdCard();

// Card files are read whole up to this bound; a bigger file counts as unreadable.
constexpr unsigned kCardFileLimit = 1024 * 1024;
