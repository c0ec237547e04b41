// Which volume the card threads may act on.
#include <cctype>
#include <cstring>
#include <mutex>

#include "base/app_log.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/volumes.h"
#include "transfer/card_threads.h"
#include "transfer/transfer_session.h"
#include "transfer/version_files.h"

namespace {

// Hands the result straight back, so a check can set its reason and leave in one return; with a
// null why only the code comes out.
int Refuse(std::string* why, int result, const std::string& text) {
    if (why) *why = text;
    return result;
}

char Upper(char c) { return (char)toupper((unsigned char)c); }

// The drive letter of a Windows-form path, 0 when it has none.
char LetterOf(const char* path) {
    // The order keeps the reads inside the text: an empty path fails at its terminator before
    // path[1] is looked at. "e:\data" gives 'E', "/data" gives 0.
    if (!path || !isalpha((unsigned char)path[0]) || path[1] != ':') return 0;
    return Upper(path[0]);
}

}  // namespace

bool IsCardMissing(int result) {
    return result == kCardAbsent || result == kCardNoMedia || result == kCardUnreadable;
}

int CheckCardRoot(const char* root, CardTarget* target, std::string* why) {
    // Each test guards the next, so no byte after the terminator is read: "E:" ends at root[2],
    // "E:\" at root[3], and "E:\x" is refused.
    if (!root || !IsDriveLetter(root[0]) || root[1] != ':' ||
        !(root[2] == 0 || ((root[2] == '\\' || root[2] == '/') && root[3] == 0)))
        return Refuse(why, kCardBadRoot, std::string("not a drive root: \"") + (root ? root : "") + "\"");
    const char letter = Upper(root[0]);
    const std::string name(1, letter);
    plat::VolumeInfo v;
    if (!plat::GetVolume(letter, &v)) return Refuse(why, kCardAbsent, name + ": is not there");
    if (v.type != plat::kDriveRemovable) return Refuse(why, kCardNotRemovable, name + ": is not a removable volume");
    if (!v.media) return Refuse(why, kCardNoMedia, name + ": holds no card");
    // A letter that maps to "/" would make the whole host file system the card, so it is refused
    // even when the volume says it is removable.
    if (v.root.empty() || v.root == "/") return Refuse(why, kCardHostRoot, name + ": is the host root");
    char winRoot[4] = {letter, ':', '\\', 0};
    if (!plat::IsDirectory(winRoot)) return Refuse(why, kCardUnreadable, name + ": cannot be read");
    // Filled only after every check has passed; on a refusal the caller's target keeps what it
    // held.
    if (target) {
        memcpy(target->root, winRoot, sizeof winRoot);
        target->serial = v.serial;
        target->uuid = v.uuid;
        target->hostRoot = v.root;
        target->device = v.device;
    }
    return kCardOk;
}

int CheckHandedCard(const char* root, CardTarget* target, std::string* why) {
    TRANSFER_SESSION session;
    GetWorkerSession(&session);
    WipeTransferSession(&session);
    CardTarget handed;
    if (!GetCardVolume(session.card, &handed)) return CheckCardRoot(root, target, why);
    const std::string name(1, handed.root[0]);
    // A null root is stopped here: LetterOf gives 0, which is no drive letter, so root[2] is not
    // read. With E handed in, "e:/" passes and "E:\DATA" does not.
    const bool sameRoot = LetterOf(root) == handed.root[0] &&
                          (root[2] == 0 || ((root[2] == '\\' || root[2] == '/') && root[3] == 0));
    if (!sameRoot)
        return Refuse(why, kCardChanged, std::string("\"") + (root ? root : "") + "\" is not the card " + name +
                                             ":\\ handed in");
    // The fresh look goes first so that an absent or empty reader gets its own code; only a usable
    // volume goes on to the comparison that can answer kCardChanged.
    CardTarget now;
    int r = CheckCardRoot(handed.root, &now, why);
    if (r != kCardOk) return r;
    if (!IsSameCard(handed)) return Refuse(why, kCardChanged, name + ": is no longer the card that was checked");
    if (target) *target = handed;
    return kCardOk;
}

int CheckCardForErase(const char* root, CardTarget* target, std::string* why) {
    // A local card, so that the caller's target stays untouched when one of the later checks
    // refuses.
    CardTarget t;
    int r = CheckHandedCard(root, &t, why);
    if (r != kCardOk) return r;
    const std::string name(1, t.root[0]);
    std::string program;
    if (plat::GetModuleFileName(&program) && LetterOf(program.c_str()) == t.root[0])
        return Refuse(why, kCardHoldsProgram, name + ": holds the program folder");
    TRANSFER_SESSION session;
    GetWorkerSession(&session);
    // Both letters are upper case here, since LetterOf and the card checks fold them, so a
    // download root of "e:\files" still matches card E.
    if (LetterOf(session.downloadRoot) == t.root[0])
        return Refuse(why, kCardHoldsDownload, name + ": holds the download folder");
    if (target) *target = t;
    return kCardOk;
}

bool IsSameCard(const CardTarget& target) {
    // The volume's media flag already says its folder is there and still the real one.
    plat::VolumeInfo v;
    // All the fields must agree: the same card mounted at another folder counts as changed. When
    // the UUID is unknown, both sides are "" and the other fields decide.
    return plat::GetVolume(target.root[0], &v) && v.type == plat::kDriveRemovable && v.media &&
           v.serial == target.serial && v.uuid == target.uuid && v.root == target.hostRoot &&
           v.device == target.device;
}

plat::VolumeIdentity CardIdentity(const CardTarget& target) {
    plat::VolumeIdentity id;
    id.letter = target.root[0];
    id.serial = target.serial;
    id.uuid = target.uuid;
    id.root = target.hostRoot;
    id.device = target.device;
    return id;
}

CardTarget CardOfVolume(const plat::VolumeIdentity& volume) {
    // The root is rebuilt from the letter as given, without folding its case; GetCardVolume folds
    // it before coming here.
    CardTarget card{};
    card.root[0] = volume.letter;
    card.root[1] = ':';
    card.root[2] = '\\';
    card.root[3] = 0;
    card.serial = volume.serial;
    card.uuid = volume.uuid;
    card.hostRoot = volume.root;
    card.device = volume.device;
    return card;
}

namespace {

template <size_t N>
bool PutWhole(char (&field)[N], const std::string& text) {
    // The terminator needs a byte too, so a field of 8 takes at most 7 characters. A text with a
    // zero byte inside would read back shorter and no longer match its volume, so it is refused,
    // not cut.
    if (text.size() >= N || text.find('\0') != std::string::npos) return false;
    memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

bool PutCardVolume(const CardTarget& card, CARD_VOLUME* out) {
    if (!out) return false;
    memset(out, 0, sizeof *out);
    const bool fits = IsDriveLetter(card.root[0]) && PutWhole(out->uuid, card.uuid) &&
                      PutWhole(out->hostRoot, card.hostRoot) && PutWhole(out->device, card.device);
    // A later field may fail after an earlier one was stored; wiping again leaves no half-filled
    // card, and the zero letter makes GetCardVolume answer false.
    if (!fits) {
        memset(out, 0, sizeof *out);
        return false;
    }
    const char root[4] = {Upper(card.root[0]), ':', '\\', 0};
    memcpy(out->root, root, sizeof root);
    out->serial = card.serial;
    return true;
}

bool GetCardVolume(const CARD_VOLUME& in, CardTarget* out) {
    if (!IsDriveLetter(in.root[0])) return false;
    if (out) {
        plat::VolumeIdentity volume;
        volume.letter = Upper(in.root[0]);
        volume.serial = in.serial;
        // The length is bounded by the field, so a text that fills it without a terminator is not
        // read past its end.
        volume.uuid = std::string(in.uuid, strnlen(in.uuid, sizeof in.uuid));
        volume.root = std::string(in.hostRoot, strnlen(in.hostRoot, sizeof in.hostRoot));
        volume.device = std::string(in.device, strnlen(in.device, sizeof in.device));
        *out = CardOfVolume(volume);
    }
    return true;
}

bool UnmarkCard(const CardTarget& target) {
    if (!IsSameCard(target)) {
        LogPrint("[UnmarkCard][ERR] %s is no longer the card that was checked", target.root);
        return false;
    }
    const std::string folder = std::string(target.root) + "swversion";
    // Asked before the deletion, which may take the folder away too; afterwards it could not be
    // told whether the card's root has a change to flush.
    const bool had = plat::FileExists(folder.c_str());
    DeleteVersionInfoFiles(target.root);
    // Success is judged by looking for both files again, not by the deletion call.
    const bool gone = !plat::FileExists((folder + "\\swversion.info").c_str()) &&
                      !plat::FileExists((folder + "\\sdversion.info").c_str());
    // The folder's entries on the device, so that a power cut cannot bring them back
    // (a card without the folder had nothing to remove).
    bool flushed = true;
    if (had && plat::IsDirectory(folder.c_str())) flushed = plat::FlushFolder(folder.c_str());
    // The root holds the folder's own entry. The flush stands left of the && so that it runs even
    // when the folder's flush failed.
    if (had) flushed = plat::FlushFolder(target.root) && flushed;
    if (!flushed) LogPrint("[UnmarkCard][ERR] %s: the removal is not on the card (%u)", target.root,
                           (unsigned)plat::GetLastError());
    return gone && flushed;
}

namespace {

// Guards the results record and the formatted card together.
std::mutex g_resultsMutex;
CARD_THREAD_RESULTS g_results = {};
bool g_formattedKnown = false;
CardTarget g_formatted{};

}  // namespace

void GetCardThreadResults(CARD_THREAD_RESULTS* out) {
    if (!out) return;
    std::lock_guard<std::mutex> lock(g_resultsMutex);
    *out = g_results;
}

void ClearCardThreadResults() {
    std::lock_guard<std::mutex> lock(g_resultsMutex);
    // Zero is also kFormatResultFailed and kCopyFailed, so a cleared record reads the same as a
    // failed format or copy.
    g_results = CARD_THREAD_RESULTS();
    g_formattedKnown = false;
    g_formatted = CardTarget{};
}

bool GetFormattedCard(CardTarget* out) {
    std::lock_guard<std::mutex> lock(g_resultsMutex);
    // With no formatted card known, out is left as it was; a null out just asks whether there is
    // one.
    if (g_formattedKnown && out) *out = g_formatted;
    return g_formattedKnown;
}

void SetFormattedCard(const CardTarget* card) {
    std::lock_guard<std::mutex> lock(g_resultsMutex);
    // The flag and the card change under one lock, so a reader cannot pair a new flag with an old
    // card. Null also empties the stored card.
    g_formattedKnown = card != nullptr;
    g_formatted = card ? *card : CardTarget{};
}

void SetCardThreadResult(int CARD_THREAD_RESULTS::*field, int value) {
    std::lock_guard<std::mutex> lock(g_resultsMutex);
    // The member pointer picks the field, as in &CARD_THREAD_RESULTS::copyResult with
    // kCopyCancelled, which stores -1. Each call locks for itself, so a reader between two calls
    // sees one new value beside an old one.
    g_results.*field = value;
}
