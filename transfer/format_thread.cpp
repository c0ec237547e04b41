// The format thread: the card handed in by the caller is formatted FAT32 through the
// platform; nothing else is ever formatted. FormatDrive makes any of the four file
// systems of the format command; the thread asks for FAT32, which the car reads.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/system.h"
#include "platform/format.h"
#include "transfer/card_threads.h"
#include "transfer/ui_seam.h"

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsFormatFileSystem(const char* fileSystem) {
    if (!fileSystem) return false;
    for (const char* name : {"FAT", "FAT32", "EXFAT", "NTFS"})
        if (strcmp(fileSystem, name) == 0) return true;
    return false;
}

bool FormatDrive(char letter, const char* label, const char* fileSystem, bool quick) {
    if (!IsDriveLetter(letter) || !IsFormatFileSystem(fileSystem)) return false;
    std::string message;
    int r = plat::FormatVolume(letter, label ? label : "", fileSystem, quick, kFormatTimeoutMs, &message);
    if (r != plat::kFormatOk) {
        LogPrint("[FormatDrive] %c: not formatted (%d): %s", letter, r, message.c_str());
        return false;
    }
    return true;
}

namespace {

// The card as it was checked, and nothing else: while the format runs, every path of
// its letter reaches that card or nothing, and the card is looked at again right
// before its mark goes and before the format. The card it made is recorded for the
// copy: a device comes back with a new file system under another folder.
int FormatCard(const CardTarget& card) {
    const plat::VolumeIdentity id = CardIdentity(card);
    plat::VolumePin pin(id);
    if (!IsSameCard(card)) {
        LogPrint("[thread_FormatSDcard] %s is no longer the card that was checked: nothing is formatted", card.root);
        return kFormatResultNotTheCard;
    }
    // The mark first: a format cut short leaves a card that says it holds nothing.
    if (!UnmarkCard(card))
        LogPrint("[thread_FormatSDcard] the version files stay on %s until the format", card.root);
    std::string message;
    plat::VolumeIdentity made;
    const int r = plat::FormatVolume(id, "", "FAT32", true, kFormatTimeoutMs, &message, &made);
    if (r == plat::kFormatChanged) {
        LogPrint("[thread_FormatSDcard] not formatted: %s", message.c_str());
        return kFormatResultNotTheCard;
    }
    if (r != plat::kFormatOk) {
        LogPrint("[FormatDrive] %c: not formatted (%d): %s", card.root[0], r, message.c_str());
        return kFormatResultFailed;
    }
    const CardTarget formatted = CardOfVolume(made);
    if (formatted.hostRoot != card.hostRoot)
        LogPrint("[thread_FormatSDcard] %s is back as %s at %s", card.root, formatted.root, formatted.hostRoot.c_str());
    SetFormattedCard(&formatted);
    return kFormatResultDone;
}

}  // namespace

int thread_FormatSDcard(const char* driveRoot) {
    if (IsQuitRequested()) {
        ClearWorkerSlot(WORKER_SLOT_FORMAT);
        return 0;
    }
    fputs("___LOG_FORMAT_START_\n", stderr);
    FireFormatEvent(CARD_EVENT_FORMAT_START, (void*)driveRoot);

    int result = kFormatResultFailed;
    SetFormattedCard(nullptr);
    CardTarget card;
    std::string why;
    const int check = CheckCardForErase(driveRoot, &card, &why);
    if (check != kCardOk) {
        LogPrint("[thread_FormatSDcard] not formatted: %s", why.c_str());
        if (check == kCardChanged) result = kFormatResultNotTheCard;
    } else {
        result = FormatCard(card);
    }

    fputs("___LOG_FORMAT_END_\n", stderr);
    ClearWorkerSlot(WORKER_SLOT_FORMAT);
    FireFormatEvent(CARD_EVENT_FORMAT_END, nullptr);
    UiCloseWaitPopup();
    SetCardThreadResult(&CARD_THREAD_RESULTS::formatResult, result);
    UiPostCarInfoState(kStateFormatEnd);
    return 0;
}
