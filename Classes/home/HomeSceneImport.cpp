// The home screen's import of a project archive handed to the program (a launch URL of the scheme
// "file"): the archive becomes a new work of the user's own, which opens at once; a failure is told.
#include <cctype>
#include <string>

#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/Sequence.h"
#include "foundation/I18N.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "home/HomeScene.h"
#include "home/HomeSceneMine.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"

namespace {

constexpr float kNextUrlDelay = 1.0f;

HomeScene* runningHome() { return dynamic_cast<HomeScene*>(KDBaseScene::getRunningScene()); }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// "%XX" becomes its byte and "+" a space; a "%" without two hexadecimal digits stays.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

bool HomeScene::importProjectArchive(const std::string& urlPath) {
    KDProjectManager* manager = KDProjectManager::forUser(KDSession::get().getCurrentUser());
    showBusy(translate("Loading"));
    const std::string path = KDFileUtils::isFileExist(urlPath) ? urlPath : percentDecoded(urlPath);
    auto completion = [](KDProjectManager::Result result, const std::string&, KDProjectRef* project) {
        HomeScene* home = runningHome();
        if (!home) return;
        if (!KDAppContext::get().urlQueue.empty()) {
            home->runAction(engine::Sequence::create(engine::DelayTime::create(kNextUrlDelay), engine::CallFunc::create([] {
                if (HomeScene* current = runningHome()) current->handleLaunchUrl();
            })));
            return;
        }
        home->hideBusy();
        if (result == KDProjectManager::Success && project) {
            openProject(project, HomeSceneMine::createScene(false));
        } else {
            home->showError(translate("Error"), translate("Failed to import the content"));
        }
    };
    // A NUL would cut the path short of what the URL names.
    if (!manager || path.find('\0') != std::string::npos) {
        completion(KDProjectManager::NotFound, std::string(), nullptr);
        return true;
    }
    KDLog("import %s", path.c_str());
    manager->importProject(path, completion);
    return true;
}
