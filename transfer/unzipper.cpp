#include "transfer/unzipper.h"

#include <unzip.h>

#include <cstring>
#include <string>

#include "base/debug_log.h"
#include "base/text_bounds.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/time.h"
#include "transfer/legacy_paths.h"
#include "transfer/path_check.h"

namespace {

constexpr size_t kPiece = 2048;

// ---- the archive through the platform's files -------------------------------------

voidpf ZCALLBACK OpenArchive(voidpf, const void* name, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || !name) return nullptr;
    auto* file = new plat::File();
    if (!file->open(static_cast<const char*>(name), plat::kAccessRead, plat::kOpenExisting)) {
        delete file;
        return nullptr;
    }
    return file;
}

uLong ZCALLBACK ReadArchive(voidpf, voidpf stream, void* buffer, uLong size) {
    int64_t n = static_cast<plat::File*>(stream)->read(buffer, size);
    return n > 0 ? (uLong)n : 0;
}

uLong ZCALLBACK WriteArchive(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellArchive(voidpf, voidpf stream) {
    int64_t pos = static_cast<plat::File*>(stream)->tell();
    return pos < 0 ? (ZPOS64_T)-1 : (ZPOS64_T)pos;
}

long ZCALLBACK SeekArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    DWORD from = origin == ZLIB_FILEFUNC_SEEK_CUR   ? plat::kSeekCurrent
                 : origin == ZLIB_FILEFUNC_SEEK_END ? plat::kSeekEnd
                                                    : plat::kSeekBegin;
    if (offset > (ZPOS64_T)INT64_MAX) return -1;
    return static_cast<plat::File*>(stream)->seek((int64_t)offset, from) < 0 ? -1 : 0;
}

int ZCALLBACK CloseArchive(voidpf, voidpf stream) {
    delete static_cast<plat::File*>(stream);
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

bool SetFileDosTime(const char* path, DWORD dosDateTime) {
    const WORD date = (WORD)(dosDateTime >> 16), time = (WORD)dosDateTime;
    SYSTEMTIME st{};
    st.wYear = (WORD)(1980 + (date >> 9));
    st.wMonth = (WORD)((date >> 5) & 15);
    st.wDay = (WORD)(date & 31);
    st.wHour = (WORD)(time >> 11);
    st.wMinute = (WORD)((time >> 5) & 63);
    st.wSecond = (WORD)((time & 31) * 2);
    FILETIME local, utc;
    if (!plat::SystemTimeToFileTime(&st, &local) || !plat::LocalFileTimeToFileTime(&local, &utc)) return false;
    return plat::SetFileTimes(path, &utc, nullptr, &utc);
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
    m_zip = unzOpen2_64(zipPath, &io);
    if (!m_zip) return false;
    std::string folder = outputFolder ? outputFolder : GetParentFolder(zipPath);
    CopyUtf8Bounded(m_outputFolder, folder.c_str(), sizeof m_outputFolder - 1);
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
    uint64_t budget = kUnzipByteLimit;
    return UnzipCurrentBounded(folder, flat, &budget);
}

bool CUnzipper::UnzipCurrentBounded(const char* folderArg, bool flat, uint64_t* budget) {
    if (!m_zip) return false;
    std::string folder = folderArg ? folderArg : m_outputFolder;
    if (folder.empty() || !CreateFolderTree(folder.c_str())) return false;
    UZ_FILE_INFO info;
    unz_file_info64 z;
    if (!GetFileInfo(&info) || unzGetCurrentFileInfo64(Z(m_zip), &z, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    if (!IsSafeEntryName(info.name)) {
        DebugLog("[CUnzipper] refused entry name: %s", PrintablePath(info.name).c_str());
        return false;
    }
    // Flat, every file lands in the folder itself: a folder entry makes no folder, so
    // no empty tree is left beside the files.
    if (info.isFolder) {
        std::string sub = info.name;
        if (IsSep(sub.back())) sub.pop_back();
        return flat || CreateFolderTree(JoinFolder(folder.c_str(), sub.c_str()).c_str());
    }
    const std::string target = JoinFolder(folder.c_str(), flat ? FileNamePart(info.name) : info.name);
    if (target.size() > 259 || !CreateParentFolders(target.c_str())) return false;
    const uint64_t declared = z.uncompressed_size;
    if (declared > *budget) {
        DebugLog("[CUnzipper] %s: %llu bytes is past the extraction bound", PrintablePath(info.name).c_str(),
                 (unsigned long long)declared);
        return false;
    }
    plat::File out;
    if (!out.open(target.c_str(), plat::kAccessWrite, plat::kCreateAlways)) return false;
    if (unzOpenCurrentFile(Z(m_zip)) != UNZ_OK) {
        out.close();
        plat::DeleteFile(target.c_str());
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
    out.close();
    if (!ok) {
        DebugLog("[CUnzipper] %s: the entry failed after %llu bytes", PrintablePath(info.name).c_str(),
                 (unsigned long long)written);
        plat::DeleteFile(target.c_str());
        return false;
    }
    *budget -= written;
    SetFileDosTime(target.c_str(), info.dosDateTime);
    return true;
}

bool CUnzipper::UnzipFileAt(int index, const char* folder, bool flat) {
    return GotoFile(index) && UnzipCurrentFile(folder, flat);
}

bool CUnzipper::UnzipAll(const char* folder, bool flat) {
    if (!m_zip || !folder || !*folder || !CreateFolderTree(folder) || GetFileCount() == 0) return false;
    if (!GotoFirstFile()) return false;
    uint64_t budget = kUnzipByteLimit;
    do {
        if (!UnzipCurrentBounded(folder, flat, &budget)) return false;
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
