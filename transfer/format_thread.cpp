// The format thread: the card named by the caller is formatted FAT32 through the
// platform; nothing else is ever formatted. FormatDrive makes any of the four file
// systems of the format command; the thread asks for FAT32, which the car reads.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/system.h"
#include "platform/format.h"
#include "transfer/card_threads.h"
#include "transfer/transfer_session.h"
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

int thread_FormatSDcard(const char* driveRoot) {
    if (IsQuitRequested()) {
        ClearWorkerSlot(WORKER_SLOT_FORMAT);
        return 0;
    }
    TRANSFER_SESSION session;
    GetWorkerSession(&session);
    fputs("___LOG_FORMAT_START_\n", stderr);
    FireFormatEvent(CARD_EVENT_FORMAT_START, (void*)driveRoot);

    bool result = false;
    CardTarget card;
    std::string why;
    if (CheckCardForErase(driveRoot, &card, &why) != kCardOk) {
        LogPrint("[thread_FormatSDcard] not formatted: %s", why.c_str());
    } else {
        const char* install = session.installRoot;
        if (install[0] && toupper((unsigned char)install[0]) != card.root[0])
            LogPrint("[thread_FormatSDcard] install root %s is not the card %s: the card is formatted", install,
                     card.root);
        // The mark first: a format cut short leaves a card that says it holds nothing.
        if (!UnmarkCard(card))
            LogPrint("[thread_FormatSDcard] the version files stay on %s until the format", card.root);
        result = FormatDrive(card.root[0], "", "FAT32", true);
    }

    fputs("___LOG_FORMAT_END_\n", stderr);
    ClearWorkerSlot(WORKER_SLOT_FORMAT);
    FireFormatEvent(CARD_EVENT_FORMAT_END, nullptr);
    UiCloseWaitPopup();
    SetCardThreadResult(&CARD_THREAD_RESULTS::formatResult, result ? 1 : 0);
    UiPostCarInfoState(kStateFormatEnd);
    return 0;
}
