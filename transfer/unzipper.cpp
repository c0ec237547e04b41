#include "transfer/unzipper.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/debug_log.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/file_tree.h"
#include "platform/files.h"
#include "platform/time.h"
#include "transfer/card_names.h"
#include "transfer/legacy_paths.h"
#include "transfer/path_check.h"

namespace {

constexpr size_t kPiece = 2048;
// The name an entry is written under until it is whole, where the file system keeps
// no file without a name (or a file of the entry's name is to be replaced).
constexpr char kPartName[] = "~tdunzip.tmp";

// ---- the archive through the platform's files -------------------------------------

// The reader takes its headers a few bytes at a time, and seeks to each entry's
// headers anew: the archive is read through a buffer of its own, so that an entry
// costs no system call of its own beyond its data.
struct Archive {
    plat::File file;
    int64_t size = 0;
    int64_t position = 0;        // where the reader stands
    int64_t bufferStart = 0;     // the archive offset of buffer[0]
    size_t buffered = 0;         // bytes in the buffer
    char buffer[64 * 1024];
};

voidpf ZCALLBACK OpenArchive(voidpf, const void* name, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || !name) return nullptr;
    auto* archive = new Archive();
    if (!archive->file.open(static_cast<const char*>(name), plat::kAccessRead, plat::kOpenExisting) ||
        (archive->size = archive->file.size()) < 0) {
        delete archive;
        return nullptr;
    }
    return archive;
}

uLong ZCALLBACK ReadArchive(voidpf, voidpf stream, void* out, uLong size) {
    auto* a = static_cast<Archive*>(stream);
    char* to = static_cast<char*>(out);
    uLong done = 0;
    while (done < size) {
        const bool inBuffer = a->position >= a->bufferStart && a->position < a->bufferStart + (int64_t)a->buffered;
        if (!inBuffer) {
            // A large read (an entry's data) goes straight into the caller's memory.
            if (size - done >= sizeof a->buffer) {
                if (a->file.seek(a->position, plat::kSeekBegin) != a->position) break;
                int64_t n = a->file.read(to + done, size - done);
                if (n <= 0) break;
                a->position += n;
                done += (uLong)n;
                continue;
            }
            if (a->file.seek(a->position, plat::kSeekBegin) != a->position) break;
            int64_t n = a->file.read(a->buffer, sizeof a->buffer);
            if (n <= 0) break;
            a->bufferStart = a->position;
            a->buffered = (size_t)n;
        }
        const size_t at = (size_t)(a->position - a->bufferStart);
        const size_t take = std::min((size_t)(size - done), a->buffered - at);
        memcpy(to + done, a->buffer + at, take);
        a->position += (int64_t)take;
        done += (uLong)take;
    }
    return done;
}

uLong ZCALLBACK WriteArchive(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellArchive(voidpf, voidpf stream) { return (ZPOS64_T) static_cast<Archive*>(stream)->position; }

long ZCALLBACK SeekArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* a = static_cast<Archive*>(stream);
    if (offset > (ZPOS64_T)INT64_MAX) return -1;
    const int64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR ? a->position : origin == ZLIB_FILEFUNC_SEEK_END ? a->size : 0;
    const int64_t to = base + (int64_t)offset;
    if (to < 0) return -1;
    a->position = to;
    return 0;
}

int ZCALLBACK CloseArchive(voidpf, voidpf stream) {
    delete static_cast<Archive*>(stream);
    return 0;
}

int ZCALLBACK ArchiveError(voidpf, voidpf) { return 0; }

unzFile Z(void* handle) { return static_cast<unzFile>(handle); }

bool IsSep(char c) { return c == '\\' || c == '/'; }

// The name after the last separator.
const char* FileNamePart(const char* name) {
    const char* cut = name;
    for (const char* p = name; *p; ++p)
        if (IsSep(*p)) cut = p + 1;
    return cut;
}

bool HasExtension(const char* name, const char* extension) {
    if (*extension == '.') ++extension;
    const char* dot = std::strrchr(FileNamePart(name), '.');
    return dot && plat::AsciiEqualsNoCase(dot + 1, extension);
}

// A name that stays below the folder it is unpacked into.
bool IsSafeEntryName(const char* name) {
    std::string n = name;
    if (n.empty() || IsSep(n[0])) return false;
    if (IsSep(n.back())) n.pop_back();
    std::string checked;
    return CheckListPath(n, &checked) == kPathOk;
}

std::string JoinFolder(const char* folder, const char* name) {
    std::string f = folder;
    while (!f.empty() && IsSep(f.back())) f.pop_back();
    return f + "\\" + name;
}

}  // namespace

// ---- folders and times ------------------------------------------------------------

bool CreateFolderTree(const char* path) { return MakeFolderPath(path); }

bool CreateParentFolders(const char* filePath) {
    std::string parent = GetParentFolder(filePath);
    return parent.empty() || CreateFolderTree(parent.c_str());
}

namespace {

// The DOS date and time (local time) as a file time.
bool DosTimeToFileTime(DWORD dosDateTime, FILETIME* utc) {
    const WORD date = (WORD)(dosDateTime >> 16), time = (WORD)dosDateTime;
    SYSTEMTIME st{};
    st.wYear = (WORD)(1980 + (date >> 9));
    st.wMonth = (WORD)((date >> 5) & 15);
    st.wDay = (WORD)(date & 31);
    st.wHour = (WORD)(time >> 11);
    st.wMinute = (WORD)((time >> 5) & 63);
    st.wSecond = (WORD)((time & 31) * 2);
    FILETIME local;
    return plat::SystemTimeToFileTime(&st, &local) && plat::LocalFileTimeToFileTime(&local, utc);
}

}  // namespace

bool SetFileDosTime(const char* path, DWORD dosDateTime) {
    FILETIME utc;
    return DosTimeToFileTime(dosDateTime, &utc) && plat::SetFileTimes(path, &utc, nullptr, &utc);
}

// ---- CUnzipper --------------------------------------------------------------------

CUnzipper::CUnzipper(const char* zipPath) : m_zip(nullptr) {
    m_outputFolder[0] = 0;
    if (zipPath) OpenZip(zipPath, nullptr);
}

CUnzipper::~CUnzipper() { Close(); }

bool CUnzipper::Close() {
    bool ok = true;
    if (m_zip) {
        unzCloseCurrentFile(Z(m_zip));
        ok = unzClose(Z(m_zip)) == UNZ_OK;
        m_zip = nullptr;
    }
    m_outputFolder[0] = 0;
    return ok;
}

bool CUnzipper::OpenZip(const char* zipPath, const char* outputFolder) {
    Close();
    if (!zipPath || !*zipPath || std::strlen(zipPath) > 259) return false;
    zlib_filefunc64_def io{};
    io.zopen64_file = OpenArchive;
    io.zread_file = ReadArchive;
    io.zwrite_file = WriteArchive;
    io.ztell64_file = TellArchive;
    io.zseek64_file = SeekArchive;
    io.zclose_file = CloseArchive;
    io.zerror_file = ArchiveError;
    // Cut short, the folder would name another one: refused whole.
    const std::string folder = outputFolder ? outputFolder : GetParentFolder(zipPath);
    if (folder.size() > sizeof m_outputFolder - 1) {
        DebugLog("[CUnzipper] the output folder is %zu bytes, more than %zu", folder.size(), sizeof m_outputFolder - 1);
        return false;
    }
    m_zip = unzOpen2_64(zipPath, &io);
    if (!m_zip) return false;
    std::memcpy(m_outputFolder, folder.c_str(), folder.size() + 1);
    return true;
}

int CUnzipper::GetFileCount() {
    unz_global_info64 info;
    if (!m_zip || unzGetGlobalInfo64(Z(m_zip), &info) != UNZ_OK) return 0;
    return info.number_entry > (ZPOS64_T)INT32_MAX ? INT32_MAX : (int)info.number_entry;
}

bool CUnzipper::GetFileInfo(UZ_FILE_INFO* info) {
    if (!m_zip || !info) return false;
    std::memset(info, 0, sizeof *info);
    unz_file_info64 z;
    if (unzGetCurrentFileInfo64(Z(m_zip), &z, info->name, sizeof info->name, nullptr, 0, info->comment,
                                sizeof info->comment) != UNZ_OK)
        return false;
    info->name[sizeof info->name - 1] = 0;
    info->comment[sizeof info->comment - 1] = 0;
    // A name cut short, or one holding a zero byte, is not the entry's name: it
    // stays empty and is refused on extraction.
    if (z.size_filename >= sizeof info->name || std::strlen(info->name) != z.size_filename) info->name[0] = 0;
    const bool slashEnd = info->name[0] && IsSep(info->name[std::strlen(info->name) - 1]);
    for (char* p = info->name; *p; ++p)
        if (*p == '/') *p = '\\';
    info->versionMadeBy = (DWORD)z.version;
    info->versionNeeded = (DWORD)z.version_needed;
    info->flags = (DWORD)z.flag;
    info->compressionMethod = (DWORD)z.compression_method;
    info->dosDateTime = (DWORD)z.dosDate;
    info->crc32 = (DWORD)z.crc;
    info->compressedSize = (DWORD)z.compressed_size;
    info->uncompressedSize = (DWORD)z.uncompressed_size;
    info->internalAttributes = (DWORD)z.internal_fa;
    info->externalAttributes = (DWORD)z.external_fa;
    info->isFolder = ((z.external_fa & 0x10) || slashEnd) ? TRUE : FALSE;
    return true;
}

bool CUnzipper::FindFile(const char* name, bool byFileName) {
    if (!m_zip || !name || !*name) return false;
    std::string wanted = name;
    for (char& c : wanted)
        if (c == '\\') c = '/';
    if (unzLocateFile(Z(m_zip), wanted.c_str(), 2) == UNZ_OK) return true;
    if (!byFileName) return false;
    const char* wantedName = FileNamePart(name);
    UZ_FILE_INFO info;
    for (bool more = GotoFirstFile(); more; more = GotoNextFile()) {
        if (GetFileInfo(&info) && !info.isFolder && plat::AsciiEqualsNoCase(FileNamePart(info.name), wantedName))
            return true;
    }
    return false;
}

bool CUnzipper::GotoFirstFile(const char* extension) {
    if (!m_zip || unzGoToFirstFile(Z(m_zip)) != UNZ_OK) return false;
    if (!extension || !*extension) return true;
    UZ_FILE_INFO info;
    if (GetFileInfo(&info) && HasExtension(info.name, extension)) return true;
    return GotoNextFile(extension);
}

bool CUnzipper::GotoNextFile(const char* extension) {
    if (!m_zip) return false;
    UZ_FILE_INFO info;
    while (unzGoToNextFile(Z(m_zip)) == UNZ_OK) {
        if (!extension || !*extension) return true;
        if (GetFileInfo(&info) && HasExtension(info.name, extension)) return true;
    }
    return false;
}

bool CUnzipper::GotoFile(int index) {
    if (!m_zip || index < 0 || index >= GetFileCount()) return false;
    if (!GotoFirstFile()) return false;
    for (int i = 0; i < index; ++i)
        if (!GotoNextFile()) return false;
    return true;
}

bool CUnzipper::GetFileInfoAt(int index, UZ_FILE_INFO* info) { return GotoFile(index) && GetFileInfo(info); }

bool CUnzipper::UnzipCurrentFile(const char* folder, bool flat) {
    const std::string into = folder ? folder : m_outputFolder;
    plat::FileTree tree;
    uint64_t budget = kUnzipByteLimit;
    return m_zip && BeginTree(into, &tree) && UnzipCurrentInto(into, &tree, flat, &budget);
}

bool CUnzipper::BeginTree(const std::string& folder, plat::FileTree* tree) {
    return !folder.empty() && CreateFolderTree(folder.c_str()) && tree->begin(folder.c_str());
}

bool CUnzipper::UnzipCurrentInto(const std::string& folder, plat::FileTree* tree, bool flat, uint64_t* budget) {
    if (!m_zip) return false;
    UZ_FILE_INFO info;
    unz_file_info64 z;
    if (!GetFileInfo(&info) || unzGetCurrentFileInfo64(Z(m_zip), &z, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    if (!IsSafeEntryName(info.name)) {
        DebugLog("[CUnzipper] refused entry name: %s", PrintablePath(info.name).c_str());
        return false;
    }
    // Each file is written under the part name until it is whole: an entry of that
    // name would be taken for a part and lose its bytes to the next file.
    if (CardNames::HoldsPartName(flat ? FileNamePart(info.name) : info.name, kPartName)) {
        DebugLog("[CUnzipper] refused entry name (the name kept for a file being written): %s",
                 PrintablePath(info.name).c_str());
        return false;
    }
    // Flat, every file lands in the folder itself: a folder entry makes no folder, so
    // no empty tree is left beside the files.
    if (info.isFolder) {
        std::string sub = info.name;
        if (IsSep(sub.back())) sub.pop_back();
        return flat || tree->makeFolder(sub.c_str());
    }
    // Below the folder through the run's tree: each folder looked up once, no link
    // followed on the way or at the file itself.
    const std::string rel = flat ? FileNamePart(info.name) : info.name;
    if (JoinFolder(folder.c_str(), rel.c_str()).size() > 259 || !tree->makeParent(rel.c_str())) return false;
    const uint64_t declared = z.uncompressed_size;
    if (declared > *budget) {
        DebugLog("[CUnzipper] %s: %llu bytes is past the extraction bound", PrintablePath(info.name).c_str(),
                 (unsigned long long)declared);
        return false;
    }
    // A new file that takes the entry's name only once it is whole: a file or a link
    // already there is replaced, never written through, and a failed entry leaves it
    // as it was.
    plat::File out;
    if (!tree->createUnnamed(rel.c_str(), kPartName, &out)) {
        DebugLog("[CUnzipper] %s: cannot be written [%lu]", PrintablePath(info.name).c_str(),
                 (unsigned long)plat::GetLastError());
        return false;
    }
    if (unzOpenCurrentFile(Z(m_zip)) != UNZ_OK) {
        tree->drop(&out);
        return false;
    }
    char piece[kPiece];
    uint64_t written = 0;
    int r;
    bool ok = true;
    while ((r = unzReadCurrentFile(Z(m_zip), piece, sizeof piece)) > 0) {
        // Never more than the entry says it holds, whatever its data inflates to.
        if (written + (uint64_t)r > declared || out.write(piece, (size_t)r) != r) {
            ok = false;
            break;
        }
        written += (uint64_t)r;
    }
    // The check of the entry's CRC-32 comes with closing it after its last byte.
    const int closed = unzCloseCurrentFile(Z(m_zip));
    ok = ok && r == 0 && closed == UNZ_OK && written == declared;
    FILETIME time;
    if (ok && DosTimeToFileTime(info.dosDateTime, &time)) out.setTimes(nullptr, &time);
    if (!ok) {
        DebugLog("[CUnzipper] %s: the entry failed after %llu bytes", PrintablePath(info.name).c_str(),
                 (unsigned long long)written);
        tree->drop(&out);
        return false;
    }
    if (!tree->name(&out)) {
        DebugLog("[CUnzipper] %s: cannot be given its name [%lu]", PrintablePath(info.name).c_str(),
                 (unsigned long)plat::GetLastError());
        tree->drop(&out);
        return false;
    }
    out.close();
    *budget -= written;
    return true;
}

bool CUnzipper::UnzipFileAt(int index, const char* folder, bool flat) {
    return GotoFile(index) && UnzipCurrentFile(folder, flat);
}

bool CUnzipper::DeclaresPastBound() {
    uint64_t declared = 0;
    unz_file_info64 z;
    for (int r = unzGoToFirstFile(Z(m_zip)); r == UNZ_OK; r = unzGoToNextFile(Z(m_zip))) {
        if (unzGetCurrentFileInfo64(Z(m_zip), &z, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        declared += std::min<uint64_t>(z.uncompressed_size, kUnzipByteLimit + 1);
        if (declared > kUnzipByteLimit) {
            DebugLog("[CUnzipper] the archive declares more than %llu bytes: nothing unpacked",
                     (unsigned long long)kUnzipByteLimit);
            return true;
        }
    }
    return false;
}

bool CUnzipper::UnzipAll(const char* folder, bool flat) {
    if (!m_zip || !folder || !*folder || GetFileCount() == 0 || DeclaresPastBound()) return false;
    plat::FileTree tree;
    if (!BeginTree(folder, &tree) || !GotoFirstFile()) return false;
    uint64_t budget = kUnzipByteLimit;
    do {
        if (!UnzipCurrentInto(folder, &tree, flat, &budget)) return false;
    } while (GotoNextFile());
    return true;
}

bool CUnzipper::Unzip(bool flat) { return UnzipAll(m_outputFolder, flat); }

bool CUnzipper::UnzipTo(const char* zipPath, const char* folder, bool flat) {
    CUnzipper unzipper;
    if (!unzipper.OpenZip(zipPath, folder)) return false;
    bool ok = unzipper.Unzip(flat);
    unzipper.Close();
    return ok;
}

bool CUnzipper::SetOutputFolder(const char* folder) {
    if (!folder || !*folder) return false;
    DWORD a = plat::GetFileAttributes(folder);
    if (a != plat::kInvalidAttributes && !(a & plat::kAttrDirectory)) return false;
    if (std::strlen(folder) > sizeof m_outputFolder - 1) return false;
    std::strcpy(m_outputFolder, folder);
    return CreateFolderTree(folder);
}
