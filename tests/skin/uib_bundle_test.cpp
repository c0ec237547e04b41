// The skin bundle: written by our writer, read back, shared between images, and
// damaged bundles refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/memory.h"
#include "platform/paths.h"
#include "skin/uib_bundle.h"
#include "skin/uib_writer.h"
#include "skin/xbmp.h"
#include "tests/skin/draw_fixture.h"
#include "tests/skin/image_samples.h"
#include "tests/support/temp_dir.h"

using samples::Bytes;

namespace {

void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{b[at + i]} << (8 * i);
    return v;
}

class Bundle : public ::testing::Test {
protected:
    void SetUp() override {
        png = samples::Png(6, 8, 7, 5);
        bmp = samples::Bmp(6, 4, 24);
        jpg = samples::Jpeg(9, 3);
        raw = {1, 2, 3, 4, 5};
    }
    // e001 PNG, e002 BMP, e003 JPEG, e004 raw.
    Bytes Standard(bool names = true) {
        UibWriter w(names);
        w.SetHeaderWords(0x1234, 0xABCD);
        EXPECT_EQ(w.Add("e001", UIB_ENTRY_PNG, png.data(), png.size()), 0);
        EXPECT_EQ(w.Add("e002", UIB_ENTRY_BMP, bmp.data(), bmp.size()), 1);
        EXPECT_EQ(w.Add("e003", UIB_ENTRY_JPEG, jpg.data(), jpg.size()), 2);
        EXPECT_EQ(w.Add("e004", UIB_ENTRY_RAW, raw.data(), raw.size()), 3);
        return w.Build();
    }
    std::string Save(const Bytes& bytes, const char* name = "skin.uib") {
        tdtest::WriteHostFile(dir.sub(name), std::string(bytes.begin(), bytes.end()));
        return Win(name);
    }
    std::string Win(const std::string& name) {
        std::string w;
        EXPECT_TRUE(plat::ToWindowsPath(dir.sub(name), &w));
        return w;
    }
    int UserCount(UIB_BUNDLE& b, int index) {
        UIB_ENTRY* e = nullptr;
        return b.GetDirectory(&e, nullptr) ? e[index].userCount : -1;
    }
    tdtest::TempDir dir;
    Bytes png, bmp, jpg, raw;
};

}  // namespace

TEST_F(Bundle, WrittenBundleOpensAndEveryImageEntryDecodes) {
    UIB_BUNDLE b;
    ASSERT_EQ(b.Open(Save(Standard()).c_str()), 1);
    EXPECT_TRUE(b.IsOpen());
    EXPECT_TRUE(b.HasNames());
    EXPECT_EQ(b.GetCount(), 4);
    EXPECT_EQ(b.GetHeaderWordA(), 0x1234u);
    EXPECT_EQ(b.GetHeaderWordB(), 0xABCDu);
    EXPECT_STREQ(b.GetName(2), "e003");
    EXPECT_EQ(b.FindName("e003"), 2);
    EXPECT_EQ(b.FindName("e000"), -1);
    EXPECT_EQ(b.FindName("e005"), -1);
    EXPECT_EQ(b.GetType(1), UIB_ENTRY_BMP);
    EXPECT_EQ(b.GetSize(0), png.size());

    XBMP user;
    const struct { int index, w, h, format; } want[] = {{0, 7, 5, 1}, {1, 6, 4, 9}, {2, 9, 3, 0}};
    for (const auto& c : want) {
        XIMAGE* img = b.GetImage(c.index, &user, 0);
        ASSERT_NE(img, nullptr) << c.index;
        EXPECT_EQ(img->width, c.w);
        EXPECT_EQ(img->height, c.h);
        EXPECT_EQ(img->format, c.format);
        b.ReleaseImage(c.index, &user);
        EXPECT_EQ(UserCount(b, c.index), 0);
    }
    EXPECT_EQ(b.GetImage(3, &user, 0), nullptr) << "raw bytes are not a picture";
    EXPECT_EQ(b.GetImage(4, &user, 0), nullptr);
    EXPECT_EQ(b.GetImage(-1, &user, 0), nullptr);
    EXPECT_EQ(b.GetDecodedCount(), 0);
    b.ReleaseImage(99, &user);  // outside the directory: nothing happens
    b.ReleaseImage(-5, &user);
    b.Close();
    EXPECT_FALSE(b.IsOpen());
    EXPECT_EQ(b.GetSize(0), 0u);
}

// A hard link to another file at the bundle's name: the written bundle is a new file,
// and the other file keeps its bytes.
TEST_F(Bundle, AWrittenBundleOverAHardLinkKeepsItsFile) {
    tdtest::WriteHostFile(dir.sub("other.bin"), "someone's file");
    ASSERT_EQ(link(dir.sub("other.bin").c_str(), dir.sub("skin.uib").c_str()), 0);
    UibWriter w;
    ASSERT_EQ(w.Add("e001", UIB_ENTRY_RAW, raw.data(), raw.size()), 0);
    ASSERT_EQ(w.Write(Win("skin.uib").c_str()), 1);
    const Bytes built = w.Build();
    EXPECT_EQ(tdtest::ReadHostFile(dir.sub("skin.uib")), std::string(built.begin(), built.end()));
    EXPECT_EQ(tdtest::ReadHostFile(dir.sub("other.bin")), "someone's file");
}

TEST_F(Bundle, WithoutNamesTheRecordsAreTwelveBytes) {
    Bytes bytes = Standard(false);
    EXPECT_EQ(bytes.size(), 28 + 4 * 12 + png.size() + bmp.size() + jpg.size() + raw.size());
    UIB_BUNDLE b;
    ASSERT_EQ(b.Open(Save(bytes).c_str()), 1);
    EXPECT_FALSE(b.HasNames());
    EXPECT_EQ(b.FindName("e001"), -1);
    EXPECT_STREQ(b.GetName(0), "");
    XBMP user;
    ASSERT_NE(b.GetImage(1, &user, 0), nullptr);
    b.ReleaseImage(1, &user);
}

TEST_F(Bundle, DamagedBundlesDoNotOpen) {
    const Bytes good = Standard();
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
    } cases[] = {
        {"magic", [](Bytes& b) { b[3] = 'X'; }},
        {"eighth byte", [](Bytes& b) { b[7] = '3'; }},
        {"huge count", [](Bytes& b) { Put32(b, 16, 0x40000000); }},
        {"count past the file", [](Bytes& b) { Put32(b, 16, 5000); }},
        {"name block past the end", [](Bytes& b) { Put32(b, 20, static_cast<uint32_t>(b.size() - 4)); }},
        {"name block size past the end", [](Bytes& b) { Put32(b, 24, 0xFFFFFFF0u); }},
        {"name offset past the block", [](Bytes& b) { Put32(b, 28 + 16, 500); }},
        {"name offset at the block's end", [](Bytes& b) { Put32(b, 28 + 16, ReadLe32(b.data() + 24)); }},
        {"names without a final zero", [](Bytes& b) { b[28 + 4 * 16 + 19] = 'x'; }},
        {"data past the end", [](Bytes& b) { Put32(b, 28 + 8, 0xFFFFFF00u); }},
        {"data size past the end", [](Bytes& b) { Put32(b, 28 + 12, 0x7FFFFFFF); }},
        {"short header", [](Bytes& b) { b.resize(20); }},
        {"short directory", [](Bytes& b) { b.resize(40); }},
    };
    for (const Damage& c : cases) {
        Bytes bad = good;
        c.apply(bad);
        UIB_BUNDLE b;
        EXPECT_EQ(b.Open(Save(bad).c_str()), 0) << c.what;
        EXPECT_FALSE(b.IsOpen()) << c.what;
        EXPECT_EQ(b.GetCount(), 0) << c.what;
    }
    UIB_BUNDLE b;
    EXPECT_EQ(b.Open(Win("missing.uib").c_str()), 0);
    EXPECT_EQ(b.Open(std::string(300, 'a').c_str()), 0);
}

TEST_F(Bundle, DamagedEntriesGiveNoImage) {
    // A BMP whose own size is below its header, one whose height is 0, a PNG cut short.
    Bytes smallBmp = bmp, flatBmp = bmp, badPng(png.begin(), png.begin() + 40);
    UibWriter w;
    w.Add("a", UIB_ENTRY_BMP, bmp.data(), bmp.size());
    w.Add("b", UIB_ENTRY_BMP, bmp.data(), bmp.size());
    w.Add("c", UIB_ENTRY_PNG, badPng.data(), badPng.size());
    Bytes bytes = w.Build();
    const size_t firstBmp = bytes.size() - 2 * bmp.size() - badPng.size();
    Put32(bytes, firstBmp + 2, 30);                  // bfSize < 58
    Put32(bytes, firstBmp + bmp.size() + 22, 0);     // height 0
    UIB_BUNDLE b;
    ASSERT_EQ(b.Open(Save(bytes).c_str()), 1);
    XBMP user;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.GetImage(i, &user, 0), nullptr) << i;
        EXPECT_EQ(UserCount(b, i), 0);
    }
    EXPECT_EQ(b.GetDecodedCount(), 0);
}

TEST_F(Bundle, BmpEntryIsReadByItsOwnSize) {
    Bytes bytes = Standard();
    Put32(bytes, 28 + 16 + 12, 3);  // the directory claims 3 bytes for e002
    UIB_BUNDLE b;
    ASSERT_EQ(b.Open(Save(bytes).c_str()), 1);
    XBMP user;
    XIMAGE* img = b.GetImage(1, &user, 0);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width, 6);
    b.ReleaseImage(1, &user);
}

// The directory's size of a BMP entry may run past the file: the entry is read by its
// own header, which is what is checked against the file.
TEST_F(Bundle, BmpEntryWhoseDirectorySizeRunsPastTheFileStillOpens) {
    for (uint32_t claimed : {uint32_t(bmp.size() + jpg.size() + raw.size() + 1), uint32_t(0xFFFFFFFFu)}) {
        SCOPED_TRACE(claimed);
        Bytes bytes = Standard();
        Put32(bytes, 28 + 16 + 12, claimed);   // the directory's data size of e002
        UIB_BUNDLE b;
        ASSERT_EQ(b.Open(Save(bytes).c_str()), 1);
        EXPECT_EQ(b.GetCount(), 4);
        XBMP user;
        XIMAGE* img = b.GetImage(1, &user, 0);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->width, 6);
        b.ReleaseImage(1, &user);
        uint32_t size = 0;
        uint8_t* p = b.ReadRaw("e002", &size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(size, bmp.size() - 14);
        MemFree(p);
    }
    // Its own header still has to lie inside the file.
    Bytes bytes = Standard();
    const size_t bmpAt = Get32(bytes, 28 + 16 + 8);   // e002's data offset
    Put32(bytes, 28 + 16 + 12, 0xFFFFFFFFu);
    Put32(bytes, bmpAt + 2, static_cast<uint32_t>(bytes.size()));   // bfSize past the end
    UIB_BUNDLE b;
    ASSERT_EQ(b.Open(Save(bytes).c_str()), 1);
    XBMP user;
    EXPECT_EQ(b.GetImage(1, &user, 0), nullptr);
    EXPECT_EQ(UserCount(b, 1), 0);
}

TEST_F(Bundle, ManyImagesShareOneDecodedCopy) {
    UIB_BUNDLE b;
    ASSERT_EQ(b.Open(Save(Standard()).c_str()), 1);
    std::vector<std::unique_ptr<XBMP>> images;
    for (int i = 0; i < 12; ++i) {
        images.emplace_back(new XBMP);
        images.back()->SetBundleEntry(&b, 1, 0, 0, 0);
        ASSERT_EQ(images.back()->Load(0), 1);
        EXPECT_EQ(images.back()->GetState(), XBMP_STATE_BUNDLE);
        EXPECT_EQ(images.back()->Image().rowBlock, images[0]->Image().rowBlock) << "one copy for all";
    }
    EXPECT_EQ(UserCount(b, 0), 12);
    EXPECT_EQ(b.GetDecodedCount(), 1);
    for (int i = 0; i < 11; ++i) images[i]->Unload();
    EXPECT_EQ(UserCount(b, 0), 1);
    EXPECT_EQ(b.GetDecodedCount(), 1) << "kept while a user remains";
    images[11]->Unload();
    EXPECT_EQ(UserCount(b, 0), 0);
    EXPECT_EQ(b.GetDecodedCount(), 0);

    // Closing detaches every user, however many: none keeps freed rows.
    for (auto& img : images) ASSERT_EQ(img->Load(0), 1);
    b.Close();
    for (auto& img : images) {
        EXPECT_FALSE(img->IsLoaded());
        EXPECT_EQ(img->Image().rowBlock, nullptr);
    }
}

TEST_F(Bundle, ImagesBoundByName) {
    UIB_BUNDLE b;
    ASSERT_EQ(b.Open(Save(Standard()).c_str()), 1);
    XBMP img;
    img.SetBundleName(&b, "e002", 0, 0, 0);
    EXPECT_EQ(img.GetIndex(), 2);
    ASSERT_EQ(img.Load(0), 1);
    EXPECT_EQ(img.GetWidth(), 6);
    img.SetBundleName(&b, "e002", 0, 0, 0);
    EXPECT_TRUE(img.IsLoaded()) << "the same entry: nothing to do";
    img.SetBundleName(&b, "e001", 0, 0, 0);
    EXPECT_FALSE(img.IsLoaded()) << "another entry: unloaded first";
    EXPECT_EQ(UserCount(b, 1), 0);
    ASSERT_EQ(img.Load(0), 1);
    EXPECT_EQ(img.GetWidth(), 7);
    img.SetBundleName(&b, "missing", 0, 0, 0);
    EXPECT_EQ(img.Load(0), 0);
}

TEST_F(Bundle, SecondOpenKeepsTheFirstFile) {
    UIB_BUNDLE b;
    ASSERT_EQ(b.Open(Save(Standard()).c_str()), 1);
    UibWriter other;
    other.Add("zz", UIB_ENTRY_RAW, raw.data(), raw.size());
    EXPECT_EQ(b.Open(Save(other.Build(), "other.uib").c_str()), 1);
    EXPECT_EQ(b.GetCount(), 4);
}

// A second Open keeps the open file even when a folder named like the new path stands
// beside it: the images holding the file's rows keep them, and giving one back leaves
// the others' rows alone.
TEST_F(Bundle, SecondOpenBesideALooseFolderKeepsTheFileAndItsRows) {
    UIB_BUNDLE b;
    ASSERT_EQ(b.Open(Save(Standard()).c_str()), 1);
    XBMP a, c;
    a.SetBundleEntry(&b, 1, 0, 0, 0);
    c.SetBundleEntry(&b, 1, 0, 0, 0);
    ASSERT_EQ(a.Load(0), 1);
    ASSERT_EQ(c.Load(0), 1);
    tdtest::MakeHostDirs(dir.sub("skin"));
    EXPECT_EQ(b.Open(Win("skin.uib").c_str()), 1);
    EXPECT_TRUE(b.IsOpen());
    EXPECT_FALSE(b.IsLooseFolder());
    drawtest::Surface before(10, 10), after(10, 10);
    c.DrawCell(&before.xdc(), 0, 0, 0, 0, 0, 0, 0);
    a.Unload();
    EXPECT_EQ(UserCount(b, 0), 1);
    ASSERT_TRUE(c.IsLoaded());
    c.DrawCell(&after.xdc(), 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(after.rgbRows(), before.rgbRows()) << "c still draws the entry's rows";
    c.Unload();
    EXPECT_EQ(UserCount(b, 0), 0);
    EXPECT_EQ(b.GetDecodedCount(), 0);
}

// An image that took its own copy from the loose folder is let go with it when the
// bundle closes; after a file is opened, its release leaves the file's entries alone.
TEST_F(Bundle, LooseImageReleasedAfterAFileOpenedFreesOnlyItsOwnCopy) {
    tdtest::MakeHostDirs(dir.sub("skin"));
    tdtest::WriteHostFile(dir.sub("skin/face.png"), std::string(png.begin(), png.end()));
    Save(Standard(), "other.uib");
    UIB_BUNDLE b;
    ASSERT_EQ(b.Open(Win("skin.uib").c_str()), 1);
    ASSERT_TRUE(b.IsLooseFolder());
    ASSERT_EQ(b.FindName("face"), UIB_BUNDLE::kUibLooseIndex);
    XBMP loose, fromFile;
    loose.SetBundleEntry(&b, 1, 0, 0, 0);
    ASSERT_EQ(loose.Load(0), 1);
    b.Close();
    EXPECT_FALSE(loose.IsLoaded()) << "detached with its copy freed";
    ASSERT_EQ(b.Open(Win("other.uib").c_str()), 1);
    ASSERT_TRUE(b.IsOpen());
    fromFile.SetBundleEntry(&b, 1, 0, 0, 0);
    ASSERT_EQ(fromFile.Load(0), 1);
    EXPECT_EQ(UserCount(b, 0), 1);
    drawtest::Surface before(10, 10), after(10, 10);
    fromFile.DrawCell(&before.xdc(), 0, 0, 0, 0, 0, 0, 0);
    loose.Unload();
    EXPECT_EQ(UserCount(b, 0), 1) << "the loose image never held the entry";
    EXPECT_EQ(b.GetDecodedCount(), 1);
    ASSERT_TRUE(fromFile.IsLoaded());
    fromFile.DrawCell(&after.xdc(), 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(after.rgbRows(), before.rgbRows()) << "the entry's rows are still there";
    fromFile.Unload();
    EXPECT_EQ(UserCount(b, 0), 0);
}

// A bundle that closes or goes away lets go of its loose images as of its file's:
// they are no longer loaded, and their later release reaches no bundle.
TEST_F(Bundle, LooseImagesAreDetachedWhenTheBundleGoes) {
    tdtest::MakeHostDirs(dir.sub("skin"));
    tdtest::WriteHostFile(dir.sub("skin/face.png"), std::string(png.begin(), png.end()));
    for (bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed");
        XBMP loose;
        {
            UIB_BUNDLE b;
            ASSERT_EQ(b.Open(Win("skin.uib").c_str()), 1);
            ASSERT_TRUE(b.IsLooseFolder());
            loose.SetBundleName(&b, "face", 0, 0, 0);
            ASSERT_EQ(loose.Load(0), 1);
            if (!destroyed) {
                b.Close();
                EXPECT_FALSE(loose.IsLoaded());
            }
        }
        EXPECT_FALSE(loose.IsLoaded());
        EXPECT_EQ(loose.GetWidth(), 0);
        loose.Unload();   // the bundle is gone: nothing is handed back to it
    }
}

// Giving back an entry is for the images that took it: another image's release, or a
// second one of the same image, leaves the rows to the image that holds them.
TEST_F(Bundle, OnlyAnImageThatTookTheEntryReleasesIt) {
    UIB_BUNDLE b;
    ASSERT_EQ(b.Open(Save(Standard()).c_str()), 1);
    XBMP holder, stranger;
    holder.SetBundleEntry(&b, 1, 0, 0, 0);
    ASSERT_EQ(holder.Load(0), 1);
    drawtest::Surface before(10, 10), after(10, 10);
    holder.DrawCell(&before.xdc(), 0, 0, 0, 0, 0, 0, 0);
    b.ReleaseImage(0, &stranger);
    b.ReleaseImage(0, nullptr);
    EXPECT_EQ(UserCount(b, 0), 1);
    EXPECT_EQ(b.GetDecodedCount(), 1);
    holder.DrawCell(&after.xdc(), 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(after.rgbRows(), before.rgbRows()) << "the holder still draws the entry's rows";

    // One image taking the entry twice gives it back twice.
    ASSERT_NE(b.GetImage(0, &stranger, 0), nullptr);
    ASSERT_NE(b.GetImage(0, &stranger, 0), nullptr);
    EXPECT_EQ(UserCount(b, 0), 3);
    b.ReleaseImage(0, &stranger);
    EXPECT_EQ(UserCount(b, 0), 2);
    b.ReleaseImage(0, &stranger);
    b.ReleaseImage(0, &stranger);
    EXPECT_EQ(UserCount(b, 0), 1);
    holder.Unload();
    EXPECT_EQ(UserCount(b, 0), 0);
    EXPECT_EQ(b.GetDecodedCount(), 0);
}

TEST_F(Bundle, KeepDecodedAndTrimCache) {
    UIB_BUNDLE b;
    ASSERT_EQ(b.Open(Save(Standard()).c_str()), 1);
    b.SetKeepDecoded(1);
    XBMP a, c, d;
    a.SetBundleEntry(&b, 1, 0, 0, 0);
    c.SetBundleEntry(&b, 2, 0, 0, 0);
    d.SetBundleEntry(&b, 3, 0, 0, 0);
    ASSERT_EQ(a.Load(0), 1);
    a.Unload();
    EXPECT_EQ(b.GetDecodedCount(), 1) << "kept without users";
    ASSERT_EQ(a.Load(0), 1);
    ASSERT_EQ(c.Load(0), 1);
    ASSERT_EQ(d.Load(0), 1);
    b.TrimCache(1);
    EXPECT_EQ(b.GetDecodedCount(), 0);
    EXPECT_FALSE(a.IsLoaded());
    EXPECT_FALSE(c.IsLoaded());
    EXPECT_FALSE(d.IsLoaded());
    EXPECT_EQ(UserCount(b, 0), 0);
}

TEST_F(Bundle, ReadRawAndReadAt) {
    UIB_BUNDLE b;
    ASSERT_EQ(b.Open(Save(Standard()).c_str()), 1);
    uint32_t size = 0;
    uint8_t* p = b.ReadRaw("e001", &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, png.size());
    EXPECT_EQ(std::memcmp(p, png.data(), size), 0);
    MemFree(p);
    p = b.ReadRaw("e002", &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, bmp.data() + 14, bmp.size() - 14), 0) << "without the file header";
    MemFree(p);
    p = b.ReadRaw("e004", &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, 5u);
    MemFree(p);
    EXPECT_EQ(b.ReadRaw("e003", &size), nullptr);
    EXPECT_EQ(b.ReadRaw("nope", &size), nullptr);
    uint8_t head[8];
    EXPECT_EQ(b.ReadAt(0, 8, head), 8u);
    EXPECT_EQ(std::memcmp(head, "UIB_1.2", 8), 0);
    EXPECT_EQ(b.ReadAt(0xFFFFFFF0u, 8, head), 0u);
}

// A BMP entry is as long as its own header says, whatever the directory gives: the
// size reported is that of the bytes handed back, never more.
TEST_F(Bundle, ReadRawOfABmpEntryReportsTheBytesItHandsBack) {
    for (uint32_t claimed : {uint32_t(3), uint32_t(bmp.size()), uint32_t(bmp.size() + 64)}) {
        SCOPED_TRACE(claimed);
        Bytes bytes = Standard();
        Put32(bytes, 28 + 16 + 12, claimed);   // the directory's data size of e002
        UIB_BUNDLE b;
        ASSERT_EQ(b.Open(Save(bytes).c_str()), 1);
        EXPECT_EQ(b.GetSize(1), claimed);
        uint32_t size = 0;
        uint8_t* p = b.ReadRaw("e002", &size);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(size, bmp.size() - 14);
        EXPECT_EQ(std::memcmp(p, bmp.data() + 14, size), 0);
        MemFree(p);
    }
}

TEST_F(Bundle, LooseFolderStandsInForTheFile) {
    tdtest::MakeHostDirs(dir.sub("skin"));
    tdtest::WriteHostFile(dir.sub("skin/face.png"), std::string(png.begin(), png.end()));
    tdtest::WriteHostFile(dir.sub("skin/back.bmp"), std::string(bmp.begin(), bmp.end()));
    UIB_BUNDLE b;
    ASSERT_EQ(b.Open(Win("skin.uib").c_str()), 1) << "no bundle file needed";
    EXPECT_TRUE(b.IsLooseFolder());
    EXPECT_FALSE(b.IsOpen());
    EXPECT_EQ(b.FindName("face"), UIB_BUNDLE::kUibLooseIndex);

    XBMP a, c, missing;
    a.SetBundleName(&b, "face", 0, 0, 0);
    ASSERT_EQ(a.Load(0), 1);
    EXPECT_EQ(a.GetWidth(), 7);
    c.SetBundleName(&b, "back", 0, 0, 0);
    ASSERT_EQ(c.Load(0), 1);
    EXPECT_EQ(c.GetWidth(), 6);
    EXPECT_EQ(a.GetWidth(), 7) << "each image holds its own copy";
    missing.SetBundleName(&b, "none", 0, 0, 0);
    EXPECT_EQ(missing.Load(0), 0);
    a.Unload();
    c.Unload();
    EXPECT_EQ(b.FindName(std::string(120, 'n').c_str()), -1);

    // The cut is at the path's last '.', wherever it stands, and any entry on disk of
    // that name switches the mode on, a file as well as a folder.
    tdtest::MakeHostDirs(dir.sub("a.b/c"));
    tdtest::MakeHostDirs(dir.sub("a"));
    UIB_BUNDLE other;
    EXPECT_EQ(other.Open(Win("a.b/c/skin").c_str()), 1);
    EXPECT_TRUE(other.IsLooseFolder());
    tdtest::WriteHostFile(dir.sub("plain"), "x");
    UIB_BUNDLE byFile;
    EXPECT_EQ(byFile.Open(Win("plain.uib").c_str()), 1);
    EXPECT_TRUE(byFile.IsLooseFolder());
    // Without a '.' nothing is cut: the bundle file itself is not a loose folder.
    tdtest::MakeHostDirs(dir.sub("nodot"));
    UIB_BUNDLE whole;
    EXPECT_EQ(whole.Open(Win("nodot").c_str()), 0);
    EXPECT_FALSE(whole.IsLooseFolder());
    UIB_BUNDLE none;
    EXPECT_EQ(none.Open(Win("absent.uib").c_str()), 0);
    EXPECT_FALSE(none.IsLooseFolder());
}

TEST(UibWriterChecks, RefusesWhatTheReaderCouldNotFind) {
    const Bytes bmp = samples::Bmp(2, 2, 24);
    UibWriter w;
    EXPECT_EQ(w.Add("b", UIB_ENTRY_RAW, bmp.data(), 4), 0);
    EXPECT_EQ(w.Add("a", UIB_ENTRY_RAW, bmp.data(), 4), -1) << "names in strcmp order";
    EXPECT_EQ(w.Add("b", UIB_ENTRY_RAW, bmp.data(), 4), -1);
    EXPECT_EQ(w.Add("", UIB_ENTRY_RAW, bmp.data(), 4), -1);
    EXPECT_EQ(w.Add("c", 7, bmp.data(), 4), -1);
    EXPECT_EQ(w.Add("c", UIB_ENTRY_BMP, bmp.data(), bmp.size() - 1), -1) << "BMP length is its own size";
    EXPECT_EQ(w.Add("c", UIB_ENTRY_BMP, bmp.data(), bmp.size()), 1);
    EXPECT_EQ(w.Count(), 2);
}
