// The copy thread: every file of the download list from the model folder onto the
// card, each checked and flushed, and the card's version files only after a copy in
// which every file was copied and checked.
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/app_log.h"
#include "base/crc32.h"
#include "base/debug_log.h"
#include "base/item_array.h"
#include "base/system.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/time.h"
#include "platform/file_tree.h"
#include "transfer/card_names.h"
#include "transfer/card_threads.h"
#include "transfer/download_list.h"
#include "transfer/transfer_session.h"
#include "transfer/version_files.h"
#include "transfer/ui_seam.h"

namespace {

std::atomic<DWORD> g_endPauseMs{1000};
#ifdef TD_TEST_HOOKS
std::mutex g_copiedFileHookMutex;
std::function<void(plat::File&, const char*)> g_copiedFileHook;
std::atomic<bool> g_copiedFileHookSet{false};   // no lock per file without a hook

void RunCopiedFileHook(plat::File& file, const char* rel) {
    if (!g_copiedFileHookSet.load(std::memory_order_relaxed)) return;
    std::function<void(plat::File&, const char*)> hook;
    {
        std::lock_guard<std::mutex> lock(g_copiedFileHookMutex);
        hook = g_copiedFileHook;
    }
    if (hook) hook(file, rel);
}
#endif

// Blocks that stay in the processor's cache from the read through the CRC to the
// write, and still few system calls; the buffer is made once per run.
constexpr size_t kCopyBlock = 256u << 10;
// The card is written while the copy goes on, not all at its end: every few MiB of a
// file, and the rest of any file of a block or more, start on their way to the card
// at once. The flush before the version files then only waits for the last of them;
// the smallest files are left to it, a call each would cost more than it saves.
constexpr uint64_t kWriteBackBytes = 8u << 20;

const char kCardMissingText[] = "설치파일을 찾을수 없습니다.\nSD카드 및 설치 장치를 확인해 주시기 바랍니다.";

enum CopyOutcome {
    kCopyGood = 0,
    kCopyStopped = 1,        // the quit flag, through the progress routine
    kCopyIoFailed = -1,
    kCopySizeWrong = -2,
    kCopyCrcWrong = -3,
};

// root + rel with exactly one '\\' between them and '\\' separators; false when the
// result would not fit a path buffer. `out` keeps its room from one file to the next.
bool JoinCardPath(const char* root, const char* rel, std::string* out) {
    const char* r = root ? root : "";
    size_t n = strlen(r);
    while (n > 0 && (r[n - 1] == '\\' || r[n - 1] == '/')) --n;
    const char* p = rel ? rel : "";
    while (*p == '\\' || *p == '/') ++p;
    const size_t tail = strlen(p);
    if (n == 0 || tail == 0 || n + 1 + tail > 259) return false;
    out->assign(r, n).append(1, '\\').append(p, tail);
    for (char& c : *out)
        if (c == '/') c = '\\';
    return true;
}

void FireFileResult(DWORD value, const char* name) { FireInstallEvent(INSTALL_EVENT_FILE_RESULT, value, name); }

// One file: read, CRC, write, block by block, with the progress routine after each
// block, into a file of the card's tree that has no name yet (`out`). A good copy
// gets the source's times, its size is read back from the open file, and it is left
// open for its caller to name; anything else drops it, so that the card never holds a
// file that failed its check. The card is flushed once, before its version files are
// written.
int CopyCheckedFile(const char* source, const char* target, const char* rel, const FILE_LIST_ITEM& entry,
                    std::vector<char>& buffer, plat::FileTree& from, plat::FileTree& card, plat::File& out) {
    plat::File in;
    plat::FileInfo info;
    if (!from.openRead(rel, &in, &info)) {
        LogPrint("[thread_InstallToSDcard][ERR] open %s (%u)", source, (unsigned)plat::GetLastError());
        return kCopyIoFailed;
    }
    // Where the card's file system keeps no file without a name, it is written under
    // the part name, one at a time, short enough for any folder.
    if (!card.createUnnamed(rel, kCardPartName, &out)) {
        LogPrint("[thread_InstallToSDcard][ERR] create %s (%u)", target, (unsigned)plat::GetLastError());
        return kCopyIoFailed;
    }
    const uint64_t total = info.size;
    uint64_t done = 0, sent = 0;   // sent: bytes already on their way to the card
    DWORD crc = 0;
    bool quiet = false;
    int outcome = kCopyGood;
    for (;;) {
        // The bytes the open file says it holds and no more: a small file is one read,
        // not one more to find its end. A file cut short ends at its end all the same.
        if (done >= total) break;
        const size_t want = total - done < buffer.size() ? (size_t)(total - done) : buffer.size();
        int64_t n = in.read(buffer.data(), want);
        if (n < 0) {
            outcome = kCopyIoFailed;
            break;
        }
        if (n == 0) break;
        crc = CCrc32Static::ContinueCrc(crc, buffer.data(), (size_t)n);
        if (out.write(buffer.data(), (size_t)n) != n) {
            outcome = kCopyIoFailed;
            break;
        }
        done += (uint64_t)n;
        if (done - sent >= kWriteBackBytes) {
            out.startWriteBack(sent, done - sent);
            sent = done;
        }
        if (!quiet) {
            int answer = CopyProgressRoutine(total, done);
            if (answer == PROGRESS_STOP || answer == PROGRESS_CANCEL) {
                outcome = kCopyStopped;
                break;
            }
            quiet = answer == PROGRESS_QUIET;
        }
    }
#ifdef TD_TEST_HOOKS
    if (outcome == kCopyGood) RunCopiedFileHook(out, rel);
#endif
    if (outcome == kCopyIoFailed) {
        LogPrint("[thread_InstallToSDcard][ERR] %s -> %s (%u)", source, target, (unsigned)plat::GetLastError());
    } else if (outcome == kCopyGood && done != entry.size) {
        LogPrint("[thread_InstallToSDcard][ERR] %s: %llu bytes, the list says %llu", target, (unsigned long long)done,
                 (unsigned long long)entry.size);
        outcome = kCopySizeWrong;
    } else if (outcome == kCopyGood && entry.crc != 0 && crc != entry.crc) {
        LogPrint("[thread_InstallToSDcard][ERR] %s: CRC %08X, the list says %08X", target, (unsigned)crc,
                 (unsigned)entry.crc);
        outcome = kCopyCrcWrong;
    } else if (outcome == kCopyGood && out.size() != (int64_t)entry.size) {
        // What the card holds now.
        LogPrint("[thread_InstallToSDcard][ERR] %s is not on the card as copied", target);
        outcome = kCopySizeWrong;
    }
    in.close();
    if (outcome != kCopyGood) {
        card.drop(&out);
        return outcome;
    }
    out.setTimes(&info.lastAccessTime, &info.lastWriteTime);
    if (done >= kCopyBlock) out.startWriteBack(sent, 0);
    return kCopyGood;
}

void SetCopyResults(int result, int good, int failed) {
    SetCardThreadResult(&CARD_THREAD_RESULTS::copyGoodCount, good);
    SetCardThreadResult(&CARD_THREAD_RESULTS::copyFailedCount, failed);
    SetCardThreadResult(&CARD_THREAD_RESULTS::copyResult, result);
}

// The end of a run that got through its list or left it: the result, event 2 and
// the two end states.
void EndCopy(const CardTarget* card, int count, int good, bool versionsGone, const char* versionText) {
    int result = kCopyFailed;
    if (card && good == count && versionsGone) {
        // The card may be pulled as soon as the copy says it is done: everything copied
        // is on the card before the version files mark it, and they are too after.
        // The files of the mark are flushed as they are written; their names with
        // the folders that hold them.
        const std::string marks = std::string(card->root) + "swversion";
        if (IsSameCard(*card) && plat::FlushVolume(card->root) && WriteVersionInfoFiles(card->root, versionText) &&
            plat::FlushFolder(marks.c_str()) && plat::FlushFolder(card->root)) {
            result = kCopySucceeded;
        } else {
            LogPrint("[thread_InstallToSDcard][ERR] the version files were not written on %s", card->root);
            if (IsSameCard(*card)) DeleteVersionInfoFiles(card->root);   // never half a mark
        }
    }
    LogPrint("[thread_InstallToSDcard] %d of %d files copied: %s", good, count,
             result == kCopySucceeded ? "done" : "failed");
    SetCopyResults(result, good, count - good);
    FireInstallEvent(INSTALL_EVENT_END, 0, nullptr);
    UiPostCarInfoState(kStateCopyEnd);
    UiPostCarInfoState(kStateCopyFinish);
    ClearWorkerSlot(WORKER_SLOT_INSTALL);
    if (!IsQuitRequested()) plat::Sleep(g_endPauseMs.load());
}

}  // namespace

void SetCopyEndPauseForTesting(DWORD ms) { g_endPauseMs.store(ms); }

#ifdef TD_TEST_HOOKS
void SetCopiedFileHookForTesting(std::function<void(plat::File& file, const char* rel)> hook) {
    std::lock_guard<std::mutex> lock(g_copiedFileHookMutex);
    g_copiedFileHook = std::move(hook);
    g_copiedFileHookSet.store(static_cast<bool>(g_copiedFileHook));
}
#endif

int CopyProgressRoutine(uint64_t totalSize, uint64_t transferred) {
    if (IsQuitRequested()) {
        SetCopyCancelFlag();
        return PROGRESS_STOP;
    }
    if (TransferEventCallback fn = GetInstallCallback())
        fn(INSTALL_EVENT_BYTES, (DWORD)transferred, (DWORD)(transferred >> 32), "");
    return transferred == totalSize ? PROGRESS_QUIET : PROGRESS_CONTINUE;
}

int thread_InstallToSDcard(THREAD_PARAM* param) {
    SetCopyResults(kCopyFailed, 0, 0);
    TRANSFER_SESSION session;
    GetWorkerSession(&session);
    WipeTransferSession(&session);

    // The old mark goes first, and only from a card: a copy that does not finish
    // must never leave the card looking updated.
    CardTarget card;
    std::string why;
    const bool cardOk = param && CheckHandedCard(param->targetRoot, &card, &why) == kCardOk;
    // From here on the card's letter reaches the card checked or nothing: no file of
    // the copy lands on a volume that took the letter meanwhile.
    std::optional<plat::VolumePin> pin;
    if (cardOk) pin.emplace(CardIdentity(card));
    bool versionsGone = false;
    plat::FileTree writer, reader;
    // The files come from the model's folder, each folder of it looked up once.
    if (param && !reader.begin(param->sourceRoot))
        LogPrint("[thread_InstallToSDcard][ERR] %s cannot be read (%u)", param->sourceRoot,
                 (unsigned)plat::GetLastError());
    if (cardOk) {
        versionsGone = UnmarkCard(card);
        if (!versionsGone) LogPrint("[thread_InstallToSDcard][ERR] the old version files stay on %s", card.root);
        if (!writer.begin(card.root))
            LogPrint("[thread_InstallToSDcard][ERR] %s cannot be written (%u)", card.root,
                     (unsigned)plat::GetLastError());
    } else {
        LogPrint("[thread_InstallToSDcard] not a card: %s", param ? why.c_str() : "no parameters");
    }

    CItemPtrArray* list = param ? param->list : nullptr;
    if (IsQuitRequested() || !param || !list || list->getCount() == 0) {
        FireInstallEvent(INSTALL_EVENT_END, 0, nullptr);
        SetCardThreadResult(&CARD_THREAD_RESULTS::copyFailedCount, list ? list->getCount() : 0);
        ClearWorkerSlot(WORKER_SLOT_INSTALL);
        return 0;
    }

    SetInstallState(INSTALL_STATE_RUNNING);
    FireInstallEvent(INSTALL_EVENT_START, 0, nullptr);
    const int count = list->getCount();
    int good = 0;
    std::vector<char> buffer(kCopyBlock);
    std::string target, source;
    plat::File out;
    bool cardHere = cardOk && IsSameCard(card);
    for (int i = 0; i < count; ++i) {
        if (IsQuitRequested() || IsInstallState(INSTALL_STATE_CANCEL_REQUEST)) {
            SetInstallState(INSTALL_STATE_CANCELLED);
            FireInstallEvent(INSTALL_EVENT_CANCELLED, 0, nullptr);
            SetCopyResults(kCopyCancelled, good, count - good);
            ClearWorkerSlot(WORKER_SLOT_INSTALL);
            return 0;
        }
        const FILE_LIST_ITEM* entry = static_cast<const FILE_LIST_ITEM*>(list->getAt(i));
        const char* name = entry->localPath;
        if (GetInstallCallback()) FireInstallEvent(INSTALL_EVENT_FILE_BEGIN, 0, name);

        if (!cardHere) {
            if (GetInstallCallback()) FireFileResult(0, name);
            UiMessageBox(kCardMissingText, "", 0);
            break;
        }
        if (!JoinCardPath(card.root, name, &target) || !JoinCardPath(param->sourceRoot, name, &source)) {
            LogPrint("[thread_InstallToSDcard][ERR] path too long or empty: %s", name);
            FireFileResult(0, name);
            continue;
        }
        if (CardNames::HoldsPartName(name)) {
            // The next file's part would take its place: never reported copied.
            LogPrint("[thread_InstallToSDcard][ERR] %s has the copy's own name on the card", name);
            FireFileResult(0, name);
            continue;
        }
        // Below the card's root, each folder made once per run.
        const char* rel = name;
        while (*rel == '\\' || *rel == '/') ++rel;
        if (!writer.makeParent(rel))
            LogPrint("[thread_InstallToSDcard][ERR] folders of %s (%u)", target.c_str(),
                     (unsigned)plat::GetLastError());
        FireInstallEvent(INSTALL_EVENT_FILE_SIZE, (DWORD)entry->size, name);

        int outcome = CopyCheckedFile(source.c_str(), target.c_str(), rel, *entry, buffer, reader, writer, out);
        if (outcome == kCopyStopped && GetCopyCancelFlag()) break;
        // The one look at the card per file: still the same card, and only then the
        // file's own name. It also stands for the next file's start: a card pulled
        // in between is met when that file is done, which then never gets its name.
        cardHere = IsSameCard(card);
        if (!cardHere) {
            if (out.isOpen()) writer.drop(&out);
            LogPrint("[thread_InstallToSDcard][ERR] the card went away during %s", target.c_str());
            if (GetInstallCallback()) FireFileResult(0, name);
            UiMessageBox(kCardMissingText, "", 0);
            break;
        }
        bool ok = outcome == kCopyGood;
        if (ok && !writer.name(&out)) {
            LogPrint("[thread_InstallToSDcard][ERR] %s not named (%u)", target.c_str(), (unsigned)plat::GetLastError());
            LogPrint("[thread_InstallToSDcard][ERR] %s is not on the card as copied", target.c_str());
            writer.drop(&out);
            ok = false;
        }
        out.close();
        if (ok) ++good;
        if (GetInstallCallback()) {
            DWORD value = 0;
            if (ok) value = entry->size == 0 ? 0xFFFFFFFFu : (DWORD)entry->size;
            FireFileResult(value, name);
        }
    }
    if (out.isOpen()) writer.drop(&out);
    EndCopy(cardOk ? &card : nullptr, count, good, versionsGone, session.latest.firmware);
    return 0;
}

void RegisterCardThreads() {
    SetDriveWorkerRoutine(WORKER_SLOT_FORMAT, thread_FormatSDcard);
    SetDriveWorkerRoutine(WORKER_SLOT_SDCLEAN, thread_SDcardDelete);
    SetListWorkerRoutine(WORKER_SLOT_INSTALL, thread_InstallToSDcard);
}
