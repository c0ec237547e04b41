/*
 * Writes a zip archive from a list of entries in memory. WriteZip packs each entry's data itself
 * through Deflate and hands minizip the finished bytes, which lets an entry declare a size other
 * than its real one.
 */
#include "tests/support/zip_builder.h"

#include <zip.h>
#include <zlib.h>

namespace tdtest {

namespace {

// Raw deflate (no zlib header), as a zip entry holds it.
std::string Deflate(const std::string& data) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
    // Room for the worst case, so the single Z_FINISH call below can write everything; the string
    // is then cut to total_out.
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = (Bytef*)data.data();
    z.avail_in = (uInt)data.size();
    z.next_out = (Bytef*)&out[0];
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

bool WriteZip(const std::string& hostPath, const std::vector<ZipEntry>& entries) {
    zipFile zip = zipOpen64(hostPath.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const ZipEntry& e : entries) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = (uInt)e.year;
        // minizip counts months from 0: March, 3 in ZipEntry, becomes 2.
        info.tmz_date.tm_mon = (uInt)(e.month - 1);
        info.tmz_date.tm_mday = (uInt)e.day;
        info.tmz_date.tm_hour = (uInt)e.hour;
        info.tmz_date.tm_min = (uInt)e.minute;
        info.tmz_date.tm_sec = (uInt)e.second;
        info.external_fa = e.folderAttribute ? 0x10 : 0;
        // An empty entry is stored: nothing to pack (and a large archive of them made quickly).
        const bool stored = e.data.empty();
        const std::string packed = stored ? std::string() : Deflate(e.data);
        // The final 1 asks for raw mode: minizip neither packs nor measures the data, so the size
        // and CRC of the unpacked data are supplied at close.
        if (zipOpenNewFileInZip2(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                                 stored ? 0 : 9, 1) != ZIP_OK) {
            ok = false;
            break;
        }
        ok = zipWriteInFileInZip(zip, packed.data(), (unsigned)packed.size()) == ZIP_OK;
        const uLong crc = crc32(0, (const Bytef*)e.data.data(), (uInt)e.data.size());
        // Five bytes with declaredSize 1000 are declared as 1000; with -1, as 5.
        const uint64_t declared = e.declaredSize >= 0 ? (uint64_t)e.declaredSize : e.data.size();
        ok = zipCloseFileInZipRaw(zip, (uLong)declared, crc) == ZIP_OK && ok;
        if (!ok) break;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace tdtest
