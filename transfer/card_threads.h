#pragma once
// The card threads: format the memory card, or clean the old update off it after a
// free-space check, then copy the update from the model folder onto it.
//
// Each acts only on the card its caller hands it with the workers' session (the volume
// as the caller checked it), and only while the letter of that card ("E:\") still
// names that very volume, removable with a card in it; a fixed disk, the host root and
// the volume holding the program or the download folder are never formatted or
// cleaned. A step handed no card takes the card its root names when it starts. The
// card is checked again at the moment of use and, during the copy, after every file:
// a card pulled or swapped meanwhile ends the copy with failure.
//
// The threads end by storing their result in the card results record (which the
// application reads) and posting their end states to the vehicle information screen
// (through the UI seam). They take the download root, the install root and the
// latest versions from the workers' session (transfer_session.h). They run on a
// worker started by transfer_control.h once RegisterCardThreads has been called, or
// directly on the caller's thread.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/types.h"
#include "platform/volumes.h"
#include "transfer/transfer_control.h"
#include "transfer/transfer_session.h"

class CDownloadFileList;
namespace plat {
class File;
}

// Update states the card threads post (the screen's CURRENT_STATE numbers).
constexpr int kStateFormatEnd = 6;
constexpr int kStateCopyEnd = 8;
constexpr int kStateCopyFinish = 9;
constexpr int kStateSdCleanEnd = 14;

// What the card threads found, each stored before the thread posts its end states.
struct CARD_THREAD_RESULTS {
    int formatResult;      // kFormatResult* below
    int sdCleanResult;     // kSdClean* below
    int copyResult;        // kCopy* below
    int copyGoodCount;     // files copied and checked in the last copy
    int copyFailedCount;   // files that failed or were never reached
};
// A copy of the record; safe from any thread.
void GetCardThreadResults(CARD_THREAD_RESULTS* out);
// Back to all zero, as at program start.
void ClearCardThreadResults();
// The threads' setter of one field.
void SetCardThreadResult(int CARD_THREAD_RESULTS::*field, int value);


// formatResult values.
constexpr int kFormatResultFailed = 0;
constexpr int kFormatResultDone = 1;
constexpr int kFormatResultNotTheCard = 2;   // the letter no longer named the card checked: nothing formatted

// sdCleanResult values.
constexpr int kSdCleanDone = 1;
constexpr int kSdCleanNoSpaceInfo = 2;    // the card's free space cannot be read
constexpr int kSdCleanTooSmall = 3;       // not enough space even without the old update
constexpr int kSdCleanDeleteFailed = 4;   // an old path could not be deleted
constexpr int kSdCleanNotACard = 5;       // the root named is not a usable card

// copyResult values.
constexpr int kCopyFailed = 0;
constexpr int kCopySucceeded = 1;
constexpr int kCopyCancelled = -1;

// The bound of a real device's format (udisks2).
constexpr DWORD kFormatTimeoutMs = 180000;

// What a card check found: the volume the root names, as it was when checked.
struct CardTarget {
    char root[4];        // "E:\"
    DWORD serial;
    std::string uuid;    // the file system's UUID ("" when unknown)
    std::string hostRoot;
    std::string device;  // the block device of a mounted card ("" for a folder card)
};
// Results of the card checks; 0 is a usable card.
constexpr int kCardOk = 0;
constexpr int kCardBadRoot = -1;          // not "E:", "E:\" or "E:/"
constexpr int kCardAbsent = -2;           // no volume at the letter
constexpr int kCardNotRemovable = -3;     // a fixed, remote or optical volume
constexpr int kCardNoMedia = -4;          // a reader without a card
constexpr int kCardHostRoot = -5;
constexpr int kCardUnreadable = -6;       // its folder cannot be read
constexpr int kCardHoldsProgram = -7;     // the program folder lies on it
constexpr int kCardHoldsDownload = -8;    // the download root lies on it
constexpr int kCardChanged = -9;          // the letter names another volume than the card handed in
// A card the user could put right by inserting it again (absent, no media, unreadable).
bool IsCardMissing(int result);
// Checks that `root` names a removable volume with media whose folder is there, and
// fills *target. *why says what is wrong otherwise.
int CheckCardRoot(const char* root, CardTarget* target, std::string* why);
// The card a step was handed with the workers' session: checked as CheckCardRoot
// does, and still the volume its letter names (kCardChanged when not, or when `root`
// names another letter). A session without a card: CheckCardRoot of `root`.
int CheckHandedCard(const char* root, CardTarget* target, std::string* why);
// The handed card's check, and the card is not the volume of the program folder or of
// the download root: what formatting and cleaning require.
int CheckCardForErase(const char* root, CardTarget* target, std::string* why);
// The same volume is still there with its card (the serial, UUID, folder and device
// unchanged); a cheap look at the volume table, made once per file.
bool IsSameCard(const CardTarget& target);
// The checked card as the platform names a volume (for its pin and its format), and
// a volume as a card.
plat::VolumeIdentity CardIdentity(const CardTarget& target);
CardTarget CardOfVolume(const plat::VolumeIdentity& volume);
// The card into the session's record: false when a part of it does not fit.
bool PutCardVolume(const CardTarget& card, CARD_VOLUME* out);
// The card of the session's record: false when it holds none.
bool GetCardVolume(const CARD_VOLUME& in, CardTarget* out);
// Removes the card's version files and writes the removal out to the card, before
// anything else on it changes: the mark is the first thing removed and the last thing
// written. False when one stays, the removal cannot be flushed, or the letter no
// longer names the card checked (then nothing is removed).
bool UnmarkCard(const CardTarget& target);

// ---- format -----------------------------------------------------------------------

bool IsDriveLetter(char c);
// Exactly "FAT", "FAT32", "EXFAT" or "NTFS".
bool IsFormatFileSystem(const char* fileSystem);
// Formats the drive through the platform with one of the four file systems ("FAT",
// "FAT32", "EXFAT", "NTFS"). True when formatted; a file system whose tool is not
// installed is a failure, logged with the tool's name. Not quick: zeroed first.
bool FormatDrive(char letter, const char* label, const char* fileSystem, bool quick);
// Formats the card handed in (CheckHandedCard): the card as checked, looked at again
// right before its mark goes and before the format; formatResult as above, state 6
// posted. Returns 0.
int thread_FormatSDcard(const char* driveRoot);
// The card the last format made, stored before its end state: the same volume for a
// folder card; for a device its new file system at the folder it was mounted again at.
// False when the last format made none (it failed, or none ran since the results were
// cleared).
bool GetFormattedCard(CardTarget* out);
// The format thread's record of it; null: none.
void SetFormattedCard(const CardTarget* card);

// ---- clean-up ---------------------------------------------------------------------

// Adds the bytes of a file, or of every file below a folder, to *total.
void GetPathSize(const char* path, uint64_t* total);
// The bytes the clean-up of the card at cardRoot would free for `list`: the old
// update paths of that card (filled again from cardRoot) that are there, each sized;
// with `log` each and their sum go to both logs.
uint64_t SizeOldUpdate(CDownloadFileList* list, const char* cardRoot, bool log);
// The clean-up of the card handed in (CheckHandedCard) for the update of `list`: the old
// update paths are sized, and deleted when the card's free space and their size
// together hold the update; the card as checked, looked at again right before the
// first deletion and before each path (kSdCleanNotACard when its letter names another
// volume by then). Stores sdCleanResult, posts state 14, closes the wait popup;
// returns the result (0 when nothing ran: quit, no list).
int CleanSdCard(const char* cardRoot, CDownloadFileList* list);
// The worker routine: CleanSdCard on the download list of the workers' session.
int thread_SDcardDelete(const char* driveRoot);

// ---- copy -------------------------------------------------------------------------

// Answers of the copy progress routine.
enum CopyProgressAnswer { PROGRESS_CONTINUE = 0, PROGRESS_CANCEL = 1, PROGRESS_STOP = 2, PROGRESS_QUIET = 3 };
// Called after each block of a file's copy: event 6 with the bytes so far through the
// install callback; the quit flag stops the copy (and sets the copy cancel flag).
int CopyProgressRoutine(uint64_t totalSize, uint64_t transferred);

// Copies every entry of param->list from param->sourceRoot (the model folder) to the
// card named by param->targetRoot, each file checked by size (and by the CRC of its
// bytes as they are copied when the list gives one), flushed to the card and given
// the source's times. The card's version files are written only when every file was
// copied and checked. Stores copyResult and the counts, then posts states 8 and 9
// (none when cancelled between files). Returns 0.
int thread_InstallToSDcard(THREAD_PARAM* param);

// The pause after the copy's end states (ms); tests shorten it.
void SetCopyEndPauseForTesting(DWORD ms);
#ifdef TD_TEST_HOOKS
// Tests: runs on each file of the copy once its bytes are written and checked, before
// the copy reads back what the card holds, with the file (still open, not yet named)
// and its path below the card's root; a card that keeps fewer bytes than it took is
// made by cutting the file here. An empty hook ends it.
void SetCopiedFileHookForTesting(std::function<void(plat::File& file, const char* rel)> hook);
#endif

// Registers the three routines with the worker control, so that StartFormatThread,
// StartSdCleanThread and StartInstallThread run them.
void RegisterCardThreads();
