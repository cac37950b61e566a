// The project menu's "Saved data": the pictures and movies a work's programs saved in its save-data
// folder, listed by name; the chosen one opens in the hints viewer.
#include <algorithm>
#include <memory>

#include "engine/2d/Label.h"
#include "engine/2d/MenuItem.h"
#include "foundation/KDTextUtils.h"
#include "home/HomeProjectSelector.h"
#include "platform/KDMovieListeners.h"
#include "platform/PlatformFunctions.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenuItem.h"

namespace {

const engine::Color3B ink(30, 40, 34);
constexpr int kItemFontSize = 20;
constexpr size_t kOneColumnEntries = 6;

bool isSavedMedia(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = name.substr(dot);
    toLowerInPlace(extension);
    for (const char* media : {".png", ".jpg", ".jpeg", ".mp4", ".mov"}) {
        if (extension == media) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> HomeProjectSelector::savedMediaFiles(const std::string& folder) {
    std::vector<std::string> names = PlatformFunctions::listDirectory(folder);
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& name) { return !isSavedMedia(name); }),
                names.end());
    return names;
}

void HomeProjectSelector::showSavedData(KDProjectRef* project) {
    if (!project) return;
    const std::string folder =
        KDProjectPaths::getSaveDataDirectory(KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName()));
    const size_t entries = PlatformFunctions::listDirectory(folder).size();
    const bool twoColumns = entries > kOneColumnEntries;
    const float width = twoColumns ? 320 : 400;
    // The menu's items are named by their index: the shortened label may not name the file any more.
    auto names = std::make_shared<std::vector<std::string>>(savedMediaFiles(folder));
    std::vector<KDMenuItem> items;
    for (size_t index = 0; index < names->size(); ++index) {
        const engine::Label* shortened = fitLabelToWidth((*names)[index], kItemFontSize, width - 20);
        items.push_back(KDMenuItem{shortened ? shortened->getString() : (*names)[index], ink, static_cast<int>(index), nullptr});
    }
    KDDialogBox* menu = KDDialogBox::createMenu(
        frameLayer, this, "", "", items,
        [folder, names](engine::Ref* sender) {
            auto* item = dynamic_cast<engine::MenuItem*>(sender);
            if (!item || item->getTag() < 0 || static_cast<size_t>(item->getTag()) >= names->size()) return;
            // The menu stays open for the next choice.
            PlatformFunctions::showHints({folder + (*names)[static_cast<size_t>(item->getTag())]}, &KDMovieListeners::get());
        },
        twoColumns ? 2 : 1, engine::Size(width, 0));
    if (menu) menu->setName("savedData");
}
