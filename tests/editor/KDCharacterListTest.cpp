// The sprite list's data: shown and known characters, the selection, new ids and the backup programs.
#include "editor/KDCharacterList.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/KDObject.h"
#include "model/KDCharacter.h"
#include "support/FileFixtures.h"
#include "support/TestPaths.h"

namespace {

// Sprites 10000001 to 10000004 join after the stage, with 10000003 added as known but not shown.
// That leaves four items, the stage among them, and three shown sprites.
TEST(KDCharacterList, NewIdsFollowEveryIdEverUsedDeletedSpritesIncluded) {
    KDCharacterList list;
    EXPECT_EQ(list.nextSpriteId(), KDCharacter::kFirstSpriteId);
    KDCharacter* stage = KDCharacter::create(KDCharacter::kStageId, "");
    stage->isStage = true;
    list.addCharacter(stage, true);
    EXPECT_EQ(list.nextSpriteId(), 10000001);
    std::vector<KDCharacter*> sprites;
    for (int32_t id = 10000001; id <= 10000004; ++id) {
        sprites.push_back(KDCharacter::create(id, ""));
        list.addCharacter(sprites.back(), id != 10000003);
    }
    EXPECT_EQ(list.selected, sprites[0]);   // the first sprite after the stage
    EXPECT_EQ(list.items.size(), 4u);
    EXPECT_EQ(list.shownSprites().size(), 3u);
    list.removeCharacter(sprites[3]);
    EXPECT_EQ(list.allCharacters.size(), 4u);
    EXPECT_EQ(list.nextSpriteId(), 10000005);   // 10000004 is never handed out again
    // Draining drops the references that create() left in the pool, so reading the removed sprite
    // afterwards shows that the list holds one of its own.
    KDObject::drainAutoreleasePool();
    EXPECT_EQ(sprites[3]->getId(), 10000004);   // still kept by the list
}

TEST(KDCharacterList, ReadsTheBackupProgramsBySpriteId) {
    std::string path = testing_support::scratchDir() + "/project_backup.json";
    KDCharacterList list;
    // The file has not been written yet. A missing file is reported as false, like the broken ones
    // below: empty text, an unclosed array, and characters that are not an array.
    EXPECT_FALSE(list.loadBackup(path));
    for (const char* broken : {"", "[1", R"({"characters":{}})"}) {
        testing_support::writeFile(path, broken);
        EXPECT_FALSE(list.loadBackup(path)) << broken;
    }
    // Only the first entry is complete. The second has a numeric id and no programs yet can be
    // found, and the third has no id but does not make the load fail.
    testing_support::writeFile(path, R"({"characters":[{"attributes":{"id":"10000002"},"programs":[{"a":1}]},)"
                                     R"({"attributes":{"id":3}},{"programs":[]}]})");
    ASSERT_TRUE(list.loadBackup(path));
    ASSERT_NE(list.findBackup(10000002), nullptr);
    EXPECT_EQ((*list.findBackup(10000002))[0]["a"], "1");
    EXPECT_NE(list.findBackup(3), nullptr);   // numbers are read as texts
    EXPECT_EQ(list.findBackup(10000001), nullptr);
}

}  // namespace
