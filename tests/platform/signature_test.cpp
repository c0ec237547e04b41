#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/sealed_copy.h"
#include "platform/signature.h"
#include "tests/support/signing_key.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

TEST(SignatureTest, OnlyAnIntactPackageSignedWithTheKeyPasses) {
    tdtest::TempDir dir;
    tdtest::VolumeTable table;
    table.set("E: type=fixed root=" + dir.path() + "\n");
    tdtest::SigningKey good, other;
    good.writePublic(dir.sub("update-signing.pem"));
    std::string payload = "#!/bin/sh\necho hello\n" + std::string(100000, 'p');
    std::string pkg = good.package(payload, 1203);

    std::string flipped = pkg;
    flipped[10] ^= 1;
    // What the package says it is, changed after it was signed.
    std::string otherName = pkg;
    otherName[payload.size()] ^= 1;
    std::string otherVersion = pkg;
    otherVersion[payload.size() + plat::kPackageNameBytes] ^= 1;
    // The earlier form: the payload alone signed, then "TDSIGv1" and a NUL.
    const std::string earlierForm = payload + good.sign(payload) + std::string("TDSIGv1\0", 8);
    struct {
        const char* name;
        std::string bytes;
        const char* key;
        int result;
    } cases[] = {
        {"good", pkg, "E:\\update-signing.pem", plat::kSignatureOk},
        {"flipped byte", flipped, "E:\\update-signing.pem", plat::kSignatureBad},
        {"another name than signed", otherName, "E:\\update-signing.pem", plat::kSignatureBad},
        {"another version than signed", otherVersion, "E:\\update-signing.pem", plat::kSignatureBad},
        {"the earlier form", earlierForm, "E:\\update-signing.pem", plat::kSignatureNoTrailer},
        {"a name without its end", good.package(payload, 1203, std::string(32, 'N')), "E:\\update-signing.pem",
         plat::kSignatureNoTrailer},
        {"bytes after the name's end", good.package(payload, 1203, std::string("Tollivane\0x", 11)),
         "E:\\update-signing.pem", plat::kSignatureNoTrailer},
        {"no trailer", payload, "E:\\update-signing.pem", plat::kSignatureNoTrailer},
        {"truncated", pkg.substr(0, pkg.size() - 3), "E:\\update-signing.pem", plat::kSignatureNoTrailer},
        {"tiny", "abc", "E:\\update-signing.pem", plat::kSignatureNoTrailer},
        {"wrong key", other.package(payload, 1203), "E:\\update-signing.pem", plat::kSignatureBad},
        {"no key file", pkg, "E:\\missing.pem", plat::kSignatureNoKey},
        {"key file not a key", pkg, "E:\\package.bin", plat::kSignatureNoKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tdtest::WriteHostFile(dir.sub("package.bin"), c.bytes);
        plat::File f;
        ASSERT_TRUE(f.open("E:\\package.bin", plat::kAccessRead, plat::kOpenExisting));
        uint64_t payloadSize = 0;
        plat::PackageIdentity identity;
        EXPECT_EQ(plat::VerifyPackageSignature(f, c.key, &payloadSize, &identity), c.result);
        if (c.result == plat::kSignatureOk) {
            EXPECT_EQ(payloadSize, payload.size());
            EXPECT_STREQ(identity.name, "TollivaneDunmere");
            EXPECT_EQ(identity.version, 1203u);
        }
    }
}

// The program's name and version come out as signed, the version's bytes in their
// order.
TEST(SignatureTest, TheCopyTellsWhatThePackageIsSignedAs) {
    tdtest::TempDir dir;
    tdtest::VolumeTable table;
    table.set("E: type=fixed root=" + dir.path() + "\n");
    tdtest::SigningKey key;
    key.writePublic(dir.sub("update-signing.pem"));
    struct {
        const char* name;
        uint32_t version;
    } cases[] = {{"TollivaneDunmere", 0x01020304u}, {"TollivaneDunmere_TrayApp", 7}, {"x", 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tdtest::WriteHostFile(dir.sub("package.bin"), key.package("payload", c.version, c.name));
        plat::File f;
        ASSERT_TRUE(f.open("E:\\package.bin", plat::kAccessRead, plat::kOpenExisting));
        plat::SealedCopy copy;
        plat::PackageIdentity identity;
        ASSERT_EQ(plat::VerifyPackageCopy(f, "E:\\update-signing.pem", &copy, &identity), plat::kSignatureOk);
        EXPECT_STREQ(identity.name, c.name);
        EXPECT_EQ(identity.version, c.version);
        EXPECT_EQ(copy.size(), 7u);
    }
}

// The package is a script that writes what it is into a file; the rival has the very
// same length, so a rewrite in place never changes the file's size.
class SealedPackage : public ::testing::Test {
protected:
    void SetUp() override {
        table.set("E: type=fixed root=" + dir.sub("") + "\n");
        key.writePublic(dir.sub("update-signing.pem"));
        out = dir.sub("ran.txt");
        good = key.package("#!/bin/sh\necho good > '" + out + "'\n", 7);
        evil = rival.package("#!/bin/sh\necho evil > '" + out + "'\n", 7);
        ASSERT_EQ(good.size(), evil.size());
        tdtest::WriteHostFile(dir.sub("patch.exe"), good);
    }
    // Rewrites the package in place: the same file, other bytes.
    static void Rewrite(int fd, const std::string& bytes) {
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), (ssize_t)bytes.size());
    }
    // Starts the checked copy and gives what the started program wrote.
    std::string RunCopy(const plat::SealedCopy& copy) {
        std::remove(out.c_str());
        int pid = plat::StartProcessFromCopy(copy, {"patch.exe"});
        if (pid <= 0) return "<not started>";
        int code = -1;
        if (!plat::WaitProcess(pid, tdtest::kEventWaitMs, &code)) return "<still running>";
        return tdtest::HostExists(out) ? tdtest::ReadHostFile(out) : "<nothing>";
    }

    tdtest::TempDir dir;
    tdtest::VolumeTable table;
    tdtest::SigningKey key, rival;   // only the first one's key is installed
    std::string out, good, evil;
};

// A thread rewrites the package in place, over and over, while it is checked and
// started: whatever passed the check is what runs, every time. Rewritten once more
// right between the check and the start, the checked bytes still run.
TEST_F(SealedPackage, TheCheckedBytesRunWhileThePackageIsRewrittenInPlace) {
    int writer = open(dir.sub("patch.exe").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::atomic<bool> stop{false};
    std::thread rewriter([&] {
        while (!stop) {
            Rewrite(writer, evil);
            Rewrite(writer, good);
        }
    });
    int passed = 0;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        plat::File file;
        ASSERT_TRUE(file.open("E:\\patch.exe", plat::kAccessRead, plat::kOpenExisting));
        plat::SealedCopy copy;
        const int result = plat::VerifyPackageCopy(file, "E:\\update-signing.pem", &copy, nullptr);
        EXPECT_TRUE(result == plat::kSignatureOk || result == plat::kSignatureBad) << result;
        if (result != plat::kSignatureOk) {
            EXPECT_FALSE(copy.isOpen());
            continue;
        }
        ++passed;
        EXPECT_EQ(RunCopy(copy), "good\n");
    }
    stop = true;
    rewriter.join();
    RecordProperty("passed", passed);

    Rewrite(writer, good);
    plat::File file;
    ASSERT_TRUE(file.open("E:\\patch.exe", plat::kAccessRead, plat::kOpenExisting));
    plat::SealedCopy copy;
    ASSERT_EQ(plat::VerifyPackageCopy(file, "E:\\update-signing.pem", &copy, nullptr), plat::kSignatureOk);
    Rewrite(writer, evil);
    EXPECT_EQ(RunCopy(copy), "good\n");
    close(writer);
    EXPECT_EQ(tdtest::ReadHostFile(dir.sub("patch.exe")), evil);   // the rewrite did happen
}

// The copy holds the payload alone and takes no change of any kind; a copy not yet
// sealed for good is never started.
TEST_F(SealedPackage, TheCopyIsThePayloadSealedForGood) {
    plat::File file;
    ASSERT_TRUE(file.open("E:\\patch.exe", plat::kAccessRead, plat::kOpenExisting));
    plat::SealedCopy copy;
    ASSERT_EQ(plat::VerifyPackageCopy(file, "E:\\update-signing.pem", &copy, nullptr), plat::kSignatureOk);
    const std::string payload = good.substr(0, good.size() - plat::kSignatureTrailerSize);
    ASSERT_EQ(copy.size(), payload.size());
    std::string bytes(payload.size(), '\0');
    ASSERT_EQ(pread(copy.fd(), &bytes[0], bytes.size(), 0), (ssize_t)bytes.size());
    EXPECT_EQ(bytes, payload);
    const int seals = fcntl(copy.fd(), F_GET_SEALS);
    EXPECT_EQ(seals & (F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL),
              F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
    EXPECT_EQ(fcntl(copy.fd(), F_GETFL) & O_ACCMODE, O_RDONLY);
    // Opened anew for writing, it still takes no change.
    int writable = open(("/proc/self/fd/" + std::to_string(copy.fd())).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writable, 0);
    EXPECT_LT(pwrite(writable, "x", 1, 0), 0);
    EXPECT_NE(ftruncate(writable, 1), 0);
    EXPECT_NE(ftruncate(writable, (off_t)payload.size() + 1), 0);
    EXPECT_NE(fcntl(writable, F_ADD_SEALS, F_SEAL_FUTURE_WRITE), 0);
    close(writable);

    plat::SealedCopy unfinished;
    ASSERT_TRUE(unfinished.copyFrom(file, (uint64_t)file.size()));
    EXPECT_LT(plat::StartProcessFromCopy(unfinished, {"patch.exe"}), 0);
    // A refused package leaves no copy behind.
    tdtest::WriteHostFile(dir.sub("patch.exe"), evil);
    EXPECT_EQ(plat::VerifyPackageCopy(file, "E:\\update-signing.pem", &copy, nullptr), plat::kSignatureBad);
    EXPECT_FALSE(copy.isOpen());
}

}  // namespace
