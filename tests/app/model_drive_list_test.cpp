// The model list (car types, their models and pictures) and the drive list with the
// scan of removable drives over a volume table of temporary folders.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "app/state/app_data.h"
#include "app/state/drive_list.h"
#include "app/state/model_list.h"
#include "tests/support/temp_dir.h"

namespace {

// Stand-in pictures: heap objects the release hook frees and counts. A picture
// freed twice or never shows under the sanitizers and in the counts.
std::set<XBMP*> g_pictures;
// Counts the successful releases since SetUp; together with g_pictures being empty it shows that
// each picture went exactly once.
int g_released = 0;
// The pointer is only an identity: it addresses an int, so nothing may read it as an XBMP.
XBMP* NewPicture() {
    XBMP* p = reinterpret_cast<XBMP*>(new int(0));
    g_pictures.insert(p);
    return p;
}
void ReleasePicture(XBMP* p) {
    // The failed assertion returns before the delete, so an unknown pointer is reported and not
    // freed.
    ASSERT_EQ(g_pictures.erase(p), 1u) << "released a picture twice or one never made";
    ++g_released;
    delete reinterpret_cast<int*>(p);
}

// A picture made here belongs to whichever table the record is added to, and comes back through
// the release hook. A record that is never added would leave its picture in g_pictures and fail
// TearDown.
SUBMODEL_ITEM Submodel(const char* code, bool withPicture) {
    SUBMODEL_ITEM s;
    std::memset(&s, 0, sizeof s);
    std::strcpy(s.code, code);
    s.generation = 2;
    s.image = withPicture ? NewPicture() : nullptr;
    return s;
}

class ModelListTest : public ::testing::Test {
protected:
    // The hook has to be in place before a test adds pictures, since the list gives them up only
    // through it.
    void SetUp() override {
        g_pictures.clear();
        g_released = 0;
        SetSubmodelImageRelease(ReleasePicture);
    }
    void TearDown() override {
        // The list is freed while the hook is still set. Clearing the hook first would leave the
        // remaining pictures in g_pictures.
        list.FreeModelList();
        EXPECT_TRUE(g_pictures.empty());
        SetSubmodelImageRelease(nullptr);
    }
    // n car types with `subs` models each, every model with a picture.
    void Fill(int n, int subs) {
        for (int i = 0; i < n; ++i) {
            std::string code = "T" + std::to_string(i);
            ASSERT_EQ(list.AddModel(code.c_str(), "차종"), 1);
            // A new type's model table accepts no records until it has been set up, so this must
            // come before the adds.
            ASSERT_EQ(list.InitSubmodels(list.GetCount() - 1, 10), 1);
            for (int j = 0; j < subs; ++j) {
                SUBMODEL_ITEM s = Submodel(("M" + std::to_string(j)).c_str(), true);
                // Indexing by i fits only a list that was empty before Fill. With subs at 0 this
                // line never runs, so Fill(40, 0) can also append to a filled list.
                ASSERT_EQ(list.GetModel(i)->submodels->add(&s), 1);
            }
        }
    }
    CModelList list;
};

TEST_F(ModelListTest, RecordsKeepTheirTextsCutAndTheirPlaces) {
    // 60 Korean syllables are 180 bytes: cut to 127 bytes on a character boundary.
    std::string longName;
    for (int i = 0; i < 60; ++i) longName += "가";
    ASSERT_EQ(list.AddModel("VELMOR", longName.c_str()), 1);
    MODEL_ITEM* first = list.GetModel(0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->code, "VELMOR");
    // 126 bytes are 42 whole syllables of three bytes; a 127th byte would be the start of the
    // 43rd.
    EXPECT_EQ(std::strlen(first->name), 126u);
    EXPECT_EQ(std::string(first->name), longName.substr(0, 126));
    ASSERT_NE(first->submodels, nullptr);
    EXPECT_EQ(first->submodels->getCount(), 0);
    SUBMODEL_ITEM s = Submodel("X", false);
    EXPECT_EQ(first->submodels->add(&s), 0);   // not set up yet
    // Null texts are stored as empty ones, and the record still counts.
    EXPECT_EQ(list.AddModel(nullptr, nullptr), 1);
    EXPECT_STREQ(list.GetModel(1)->code, "");

    // More records than one grow step: the first stays where it was.
    Fill(40, 0);
    // Callers may hold a MODEL_ITEM pointer while more types are added, so growth must not move
    // the records. The count below is the 2 types already there plus 40.
    EXPECT_EQ(list.GetModel(0), first);
    EXPECT_EQ(list.GetCount(), 42);
    for (int i : {-1, 42}) EXPECT_EQ(list.GetModel(i), nullptr) << i;
    // 42 is one past the last index. The next line shows that a valid index with a size of 0 is
    // refused too.
    EXPECT_EQ(list.InitSubmodels(42, 10), 0);
    EXPECT_EQ(list.InitSubmodels(0, 0), 0);
}

TEST_F(ModelListTest, ARecordHandedOverGivesItsTextsAndItsOwnModelTableGoes) {
    MODEL_ITEM given;
    std::memset(&given, 0, sizeof given);
    std::strcpy(given.code, "QUINDAR");
    std::strcpy(given.name, "퀸다르");
    // AddModel takes over this table and disposes of it together with its picture, so the test
    // must not delete it.
    given.submodels = new CItemPtrArray();
    ASSERT_EQ(given.submodels->init((int)sizeof(SUBMODEL_ITEM), 4), 1);
    SUBMODEL_ITEM s = Submodel("M1", true);
    ASSERT_EQ(given.submodels->add(&s), 1);
    ASSERT_EQ(list.AddModel(given), 1);
    EXPECT_EQ(g_released, 1) << "the handed-over table took its picture along";
    ASSERT_EQ(list.GetItemCount(), 1);
    MODEL_ITEM* stored = list.GetItem(0);
    ASSERT_EQ(stored, list.GetModel(0));
    EXPECT_STREQ(stored->code, "QUINDAR");
    EXPECT_STREQ(stored->name, "퀸다르");
    ASSERT_NE(stored->submodels, nullptr);
    EXPECT_NE(stored->submodels, given.submodels) << "a table of its own";
    // Only the texts are carried over; the models of the record handed in are not.
    EXPECT_EQ(stored->submodels->getCount(), 0);
    EXPECT_EQ(list.GetItem(1), nullptr);

    // The zeroed record has a null table pointer, which AddModel must accept.
    MODEL_ITEM empty;
    std::memset(&empty, 0, sizeof empty);
    EXPECT_EQ(list.AddModel(empty), 1) << "a record without a table";
    EXPECT_EQ(list.GetItemCount(), 2);
}

// Four types share one code. The search passes over the first, with no table, and the second,
// whose table is empty, then settles on the third and never goes on to the fourth, where S3 is.
TEST_F(ModelListTest, SubmodelPicturesAreFoundByExactCodesSkippingTypesWithoutModels) {
    ASSERT_EQ(list.AddModel("VELMOR", "a"), 1);      // no model table set up
    ASSERT_EQ(list.AddModel("VELMOR", "b"), 1);
    ASSERT_EQ(list.InitSubmodels(1, 4), 1);           // set up, but empty
    ASSERT_EQ(list.AddModel("VELMOR", "c"), 1);
    ASSERT_EQ(list.InitSubmodels(2, 4), 1);
    SUBMODEL_ITEM plain = Submodel("S1", false);
    SUBMODEL_ITEM pictured = Submodel("S2", true);
    ASSERT_EQ(list.GetModel(2)->submodels->add(&plain), 1);
    ASSERT_EQ(list.GetModel(2)->submodels->add(&pictured), 1);
    ASSERT_EQ(list.AddModel("VELMOR", "d"), 1);
    ASSERT_EQ(list.InitSubmodels(3, 4), 1);
    SUBMODEL_ITEM later = Submodel("S3", true);
    ASSERT_EQ(list.GetModel(3)->submodels->add(&later), 1);

    EXPECT_EQ(list.FindSubmodelImage("VELMOR", "S2"), pictured.image);
    EXPECT_EQ(list.FindSubmodelImage("VELMOR", "S1"), nullptr) << "found, without a picture";
    EXPECT_EQ(list.FindSubmodelImage("VELMOR", "S3"), nullptr) << "only the first type with models counts";
    EXPECT_EQ(list.FindSubmodelImage("velmor", "S2"), nullptr) << "case counts";
    EXPECT_EQ(list.FindSubmodelImage("VELMOR", "s2"), nullptr);
    EXPECT_EQ(list.FindSubmodelImage(nullptr, "S2"), nullptr);
}

TEST_F(ModelListTest, ClearingFreesEveryPictureOnceAndTwiceIsHarmless) {
    Fill(3, 4);
    // A model without a picture must not reach the hook, so the count stays at 3 * 4 = 12.
    SUBMODEL_ITEM bare = Submodel("NOPIC", false);
    list.GetModel(1)->submodels->add(&bare);
    list.ClearModelList();
    EXPECT_EQ(g_released, 12);
    EXPECT_EQ(list.GetCount(), 0);
    list.ClearModelList();
    EXPECT_EQ(g_released, 12);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(ModelListTest, ARefillWithFewerTypesReusesTheRecordsWithEmptyModelTables) {
    Fill(3, 2);
    // Kept to show that clearing empties the list but leaves the record's memory for the next
    // fill.
    MODEL_ITEM* firstBuffer = list.GetModel(0);
    list.ClearModelList();
    ASSERT_EQ(list.AddModel("NEW", "새 차종"), 1);
    EXPECT_EQ(list.GetModel(0), firstBuffer);   // the kept buffer
    EXPECT_EQ(list.GetCount(), 1);
    ASSERT_NE(list.GetModel(0)->submodels, nullptr);
    EXPECT_EQ(list.GetModel(0)->submodels->getCount(), 0);
    // Three records were in use before the clear; those beyond the new count cannot be reached.
    EXPECT_EQ(list.GetModel(1), nullptr);
    // The 3 * 2 pictures all went with the clear, and reusing the record releases nothing again.
    EXPECT_EQ(g_released, 6);
}

TEST_F(ModelListTest, FreeReleasesEverythingAndTheListCanBeFilledAgain) {
    Fill(2, 3);
    list.FreeModelList();
    EXPECT_EQ(g_released, 6);
    EXPECT_EQ(list.GetCount(), 0);
    // Fill's checks on its own indexes hold here only because freeing put the count back to 0.
    // TearDown releases this last picture.
    Fill(1, 1);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(ModelListTest, TheDestructorFreesWhatIsLeft) {
    {
        // The inner scope ends before TearDown takes the hook away, so the destructor can still
        // release the picture.
        CModelList local;
        ASSERT_EQ(local.AddModel("A", "a"), 1);
        ASSERT_EQ(local.InitSubmodels(0, 5), 1);
        SUBMODEL_ITEM s = Submodel("M", true);
        local.GetModel(0)->submodels->add(&s);
    }
    EXPECT_EQ(g_released, 1);
}

TEST(DriveList, RecordsAreCopiedWholeAndCutToTheirFields) {
    CDriveList list;
    // 300 characters are longer than the label field, which keeps 259 and a terminator.
    std::string label(300, 'L');
    ASSERT_EQ(list.AddDriveTexts("E:\\", label.c_str(), "14.91 GB", "2.00 GB", "E:\\ [x]"), 1);
    DRIVE_ITEM* d = list.GetDrive(0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->root, "E:\\");
    EXPECT_EQ(std::strlen(d->label), 259u);
    EXPECT_STREQ(d->total, "14.91 GB");

    // A label of 2-byte characters is never cut inside one.
    std::string wide;
    for (int i = 0; i < 150; ++i) wide += "\xC3\xA9";
    list.AddDriveTexts("F:\\", wide.c_str(), "", "", "");
    // 150 characters of two bytes make 300. The field has room for 259 bytes, which would split
    // the 130th character, so 129 whole ones, 258 bytes, remain.
    EXPECT_EQ(std::strlen(list.GetDrive(1)->label), 258u);

    // A record without terminators is stored with them.
    DRIVE_ITEM raw;
    // No field of this record holds a terminating zero, so a plain copy would let strlen run on
    // into the next field. AddDrive has to end each text itself.
    std::memset(&raw, 'A', sizeof raw);
    ASSERT_EQ(list.AddDrive(&raw), 1);
    EXPECT_EQ(std::strlen(list.GetDrive(2)->display), sizeof raw.display - 1);
    EXPECT_EQ(std::strlen(list.GetDrive(2)->root), 3u);
    EXPECT_EQ(list.AddDrive(nullptr), 0);

    for (int i : {-1, 3}) EXPECT_EQ(list.GetDrive(i), nullptr) << i;
    DRIVE_ITEM* kept = list.GetDrive(0);
    list.ClearDriveList();
    EXPECT_EQ(list.GetCount(), 0);
    list.AddDriveTexts("G:\\", "", "", "", "");
    EXPECT_EQ(list.GetDrive(0), kept);   // buffers are kept for the next scan
    list.FreeDriveList();
    EXPECT_EQ(list.GetCount(), 0);
    ASSERT_EQ(list.AddDriveTexts("H:\\", "", "", "", ""), 1);
}

// Bytes are first cut to whole mebibytes and then divided by 1024: 1610612736 is 1536 of them, so
// 1.50; 16008609792 is 15267, so 14.91. A negative size counts as zero.
TEST(DriveList, SizeTexts) {
    struct Case {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0.00 GB"},
        {1048575, "0.00 GB"},               // under one whole mebibyte
        {1610612736, "1.50 GB"},
        {16008609792.0, "14.91 GB"},
        {1e18, "2097152.00 GB"},            // the 32-bit mebibyte count at its cap
        {-5, "0.00 GB"},
    };
    for (const Case& c : cases) {
        char out[16];
        FormatDriveSize(c.bytes, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.bytes;
    }
}

TEST(DriveList, TheScanTakesRemovableDrivesWithMediaInLetterOrder) {
    tdtest::TempDir dir;
    for (const char* d : {"e", "f", "g", "h"}) tdtest::MakeHostDirs(dir.sub(d));
    tdtest::VolumeTable table;
    // H is listed before E to show that the result follows the letters and not the table. F is
    // left out as a fixed drive, G because it has no medium.
    table.set("H: type=removable fs=FAT32 label=SECOND free=1073741824 total=2147483648 root=" + dir.sub("h") +
              "\n"
              "F: type=fixed fs=NTFS label=DATA free=1073741824 total=2147483648 root=" + dir.sub("f") + "\n"
              "G: type=removable media=0 root=" + dir.sub("g") + "\n"
              "E: type=removable fs=FAT32 label=NAVICARD free=2147483648 total=16008609792 root=" +
              dir.sub("e") + "\n");

    CDriveList list;
    // A row from an earlier scan, which the collection must drop before it adds its own.
    list.AddDriveTexts("Z:\\", "stale", "", "", "");
    EXPECT_EQ(CollectRemovableDrives(&list), 2);
    ASSERT_EQ(list.GetCount(), 2);
    const DRIVE_ITEM* e = list.GetDrive(0);
    EXPECT_STREQ(e->root, "E:\\");
    EXPECT_STREQ(e->label, "NAVICARD");
    EXPECT_STREQ(e->free, "2.00 GB");
    EXPECT_STREQ(e->total, "14.91 GB");
    EXPECT_STREQ(e->display, "E:\\ [NAVICARD] - 2.00 GB / 14.91 GB");
    EXPECT_STREQ(list.GetDrive(1)->display, "H:\\ [SECOND] - 1.00 GB / 2.00 GB");

    DRIVE_ITEM item;
    // A fixed drive, one without a medium, a letter missing from the table and a root without its
    // colon and backslash are all refused.
    for (const char* root : {"F:\\", "G:\\", "Q:\\", "", "E"}) {
        EXPECT_EQ(MakeDriveItem(root, &item), 0) << root;
        // The item is not initialised above, so a refusal has to write the root itself.
        EXPECT_STREQ(item.root, "");
    }
    // A lower case letter is accepted and stored in upper case.
    EXPECT_EQ(MakeDriveItem("e:\\", &item), 1);
    EXPECT_STREQ(item.root, "E:\\");

    // The card taken out: the next scan finds only the other one.
    table.set("H: type=removable label=SECOND free=1073741824 total=2147483648 root=" + dir.sub("h") + "\n");
    EXPECT_EQ(CollectRemovableDrives(&list), 1);
    EXPECT_STREQ(list.GetDrive(0)->root, "H:\\");
    // A null list is answered with 0.
    EXPECT_EQ(CollectRemovableDrives(nullptr), 0);
}

TEST(DriveList, TheApplicationDataHoldsBothLists) {
    ResetAppDataForTesting();
    CAppData* app = GetAppData();
    EXPECT_EQ(app->m_modelList.GetCount(), 0);
    EXPECT_EQ(app->m_driveList.GetCount(), 0);
    ASSERT_EQ(app->m_modelList.AddModel("A", "a"), 1);
    ASSERT_EQ(app->m_driveList.AddDriveTexts("E:\\", "", "", "", ""), 1);
    ResetAppDataForTesting();
    // The data is fetched again rather than read through app, which was obtained before the reset.
    EXPECT_EQ(GetAppData()->m_modelList.GetCount(), 0);
}

}  // namespace
