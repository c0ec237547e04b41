// The skin's pictures through their three steps: made (bound to nothing), freed
// (unloaded, each keeping its entry) and destroyed (as made again), each picture
// staying where it is so that what points at it stays good.
#include <gtest/gtest.h>

#include "app/widgets/app_skin.h"
#include "skin/xbmp.h"
#include "tests/support/shell_fixture.h"

TEST_F(ShellTest, SkinPicturesAreFreedAndDestroyedWhereTheyStand) {
    ASSERT_NO_FATAL_FAILURE(LoadProgramSkin());
    XBMP* background = GetSkinImage(4);
    XBMP* face = GetSkinImage(5);
    ASSERT_TRUE(background->IsLoaded());
    ASSERT_TRUE(face->IsLoaded());
    EXPECT_EQ(background->GetIndex(), 40);
    EXPECT_EQ(face->GetCellWidth(), 210);
    const int width = background->GetWidth();

    // Freed: nothing loaded, each still knows its entry and loads again from it.
    FreeSkinImages();
    for (int member = 0; member < kSkinImageCount; ++member)
        EXPECT_FALSE(GetSkinImage(member)->IsLoaded()) << member;
    EXPECT_EQ(background->GetIndex(), 40);
    EXPECT_EQ(face->GetCellHeight(), 50);
    ASSERT_EQ(background->Load(0), 1);
    EXPECT_EQ(background->GetWidth(), width);

    // Destroyed: at the same places, as made: no entry, no cells, nothing loaded.
    DestroySkinImages();
    EXPECT_EQ(GetSkinImage(4), background);
    for (int member = 0; member < kSkinImageCount; ++member) {
        XBMP* image = GetSkinImage(member);
        EXPECT_FALSE(image->IsLoaded()) << member;
        EXPECT_EQ(image->GetIndex(), 0) << member;
        EXPECT_EQ(image->GetCellWidth(), 0) << member;
    }
    EXPECT_EQ(background->Load(0), 0) << "bound to nothing, it loads nothing";
    EXPECT_EQ(GetSkinImage(kSkinImageCount), nullptr);
    EXPECT_EQ(GetSkinImage(-1), nullptr);

    // Loaded again as at start-up; made afresh the same way.
    ASSERT_EQ(LoadSkin(), 1);
    EXPECT_TRUE(background->IsLoaded());
    EXPECT_EQ(background->GetWidth(), width);
    InitSkinImages();
    EXPECT_FALSE(background->IsLoaded());
    EXPECT_EQ(background->GetIndex(), 0);
    FreeSkin();
}
