// The thumbnail's cut of the stage: the centred part of the aspect 170 : 120.
#include "editor/KDProjectThumbnail.h"

#include <gtest/gtest.h>

// The side that is too long is cut equally at both ends. At 440 by 240 the width becomes 240 * 17
// / 12 = 340, so 50 goes from each side; at 170 by 200 the height becomes 120, so y moves up by 40
// and x stays 5.
TEST(KDProjectThumbnail, CutsTheStageToTheThumbnailsAspectAroundItsCentre) {
    struct Case {
        const char* what;
        engine::Rect box;
        engine::Rect expected;
    };
    for (const Case& c : {
             Case{"of the aspect: kept", engine::Rect(10, 20, 340, 240), engine::Rect(10, 20, 340, 240)},
             Case{"wider: strips off the left and right", engine::Rect(0, 0, 440, 240), engine::Rect(50, 0, 340, 240)},
             Case{"taller: strips off the top and bottom", engine::Rect(5, 0, 170, 200), engine::Rect(5, 40, 170, 120)},
             Case{"the wide stage", engine::Rect(0, 0, 800, 431),
                  engine::Rect(400 - 431 * 17.0f / 24, 0, 431 * 17.0f / 12, 431)},
         }) {
        const engine::Rect cut = KDProjectThumbnail::cropToAspect(c.box);
        // Compared with a tolerance because the wide stage gives fractions, a width of about
        // 610.58.
        EXPECT_NEAR(cut.origin.x, c.expected.origin.x, 0.01) << c.what;
        EXPECT_NEAR(cut.origin.y, c.expected.origin.y, 0.01) << c.what;
        EXPECT_NEAR(cut.size.width, c.expected.size.width, 0.01) << c.what;
        EXPECT_NEAR(cut.size.height, c.expected.size.height, 0.01) << c.what;
    }
}
