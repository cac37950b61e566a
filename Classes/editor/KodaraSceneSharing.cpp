// The coding screen and the shared copy of its work: the like button of a shared work, and the offer to
// update the shared copy of a changed work when the screen is left.
#include "editor/KodaraScene.h"

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"

namespace {

constexpr float kShareDialogWidth = 500;
constexpr float kShareTitleFontSize = 26;
constexpr float kShareMessageFontSize = 20;
// Position of "Share" in the button list that showShareUpdateDialog passes to showDialog; the two
// must change together, because any other answer counts as leaving without sharing.
constexpr int kShareButton = 0;
constexpr int32_t kReviewRejected = 4;

}  // namespace

void KodaraScene::onLikeTapped() {
    if (!project || !likeButton) return;
    KDProjectManager* manager = KDProjectManager::current();
    if (!manager || !showBusy(translate("Loading"))) return;
    retain();   // until the request reports back
    manager->serverSide().likeProject(project, [this](KDProjectManager::Result, const std::string&, KDProjectRef*) {
        hideBusy();
        // Both are tested again because the scene may have lost them while the request ran. The
        // result code is ignored: the button shows whatever the project's liked flag says now.
        if (project && likeButton) setLiked(project->liked);
        // Comes last, since it may drop the final reference, after which no member may be touched.
        release();
    });
}

// Ends in one of two ways: exitRequested is set at once, or the question is shown and its answer
// sets it later. Once the flag is set, further calls do nothing.
void KodaraScene::checkShareUpdate(bool saved, bool keepReviewStatus) {
    if (exitRequested) return;
    // A sharedProjectId of 0 or equal to the project's own id does not count: with id 12, a value
    // such as 40 is needed for the question to come up.
    const bool sharedBefore = project && project->sharedProjectId != 0 && project->sharedProjectId != project->id;
    if (saved && sharedBefore && KDStoreServerSide::hasSharingPermission() && project->reviewStatus != kReviewRejected &&
        !project->disableShare) {
        showShareUpdateDialog(keepReviewStatus);
        return;
    }
    exitRequested = true;
}

void KodaraScene::showShareUpdateDialog(bool keepReviewStatus) {
    auto answer = [this, keepReviewStatus](int button) {
        closeDialog();
        if (button != kShareButton) {
            exitRequested = true;
            return;
        }
        retain();   // until the upload reports back
        // The manager and project are looked up when the scheduled function runs, not when the
        // button is tapped, so either may be gone by then; that branch must release as well.
        engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([this, keepReviewStatus] {
            KDProjectManager* manager = KDProjectManager::current();
            if (!manager || !project) {
                exitRequested = true;
                release();
                return;
            }
            showBusy(translate("Sharing"));
            manager->serverSide().shareProject(project, keepReviewStatus,
                                  [this](KDProjectManager::Result result, const std::string&, KDProjectRef*) {
                                      // A failed upload is only logged; the screen is left either
                                      // way.
                                      if (result != KDProjectManager::Success) KDLog("share update failed=%d", result);
                                      hideBusy();
                                      exitRequested = true;
                                      release();
                                  });
        });
    };
    const bool shown = showDialog(translate("Share update"),
                                  translate("There is a change from the previous share.\n"
                                            "Check with an adult before sharing the update.\n\n"
                                            "- Copyrights ok for images and audio?\n"
                                            "- Not a message for other users?\n"
                                            "- No personal information?\n"),
                                  answer, {translate("Share"), translate("Later")}, kShareDialogWidth,
                                  kShareTitleFontSize, kShareMessageFontSize);
    // A question that cannot be asked must not keep the screen from being left.
    if (!shown) exitRequested = true;
}
