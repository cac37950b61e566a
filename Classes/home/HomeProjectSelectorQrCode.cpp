// The QR code dialog of the lists' project menu: a shared work's web address as a QR code that another
// device can read, copied to the clipboard or saved as a picture.
#include <algorithm>
#include <string>

#include "engine/2d/Sprite.h"
#include "engine/textures/Texture2D.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "home/HomeProjectSelector.h"
#include "model/KDImage.h"
#include "platform/PlatformFunctions.h"
#include "platform/recompressPng.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B green(2, 182, 135);
// Six pixels a module, one module of border.
constexpr int qrCodeSize = 48;
const Size buttonSize(200, 40);

// The button comes back already attached to the dialog's content, so the caller only has to set
// its tapCallback. The position is the button's place in the content's own coordinates.
KDButton* dialogButton(KDDialogBox* dialog, const char* icon, const char* text, const Vec2& at) {
    KDButton* button =
        KDButton::createRoundedButton(buttonSize, icon, 20, translate(text), green, engine::Color3B::WHITE);
    button->exclusive = true;
    button->setPosition(at);
    dialog->content->addChild(button);
    return button;
}

}  // namespace

// A token that is not empty wins over the number. It is encoded as one path segment, so a slash
// inside it cannot split the address. Without a token, number 123 gives the base address followed
// by "/contents/123".
std::string HomeProjectSelector::projectAddress(int32_t number, const std::string& token) {
    const std::string base = Settings::getInstance()->apiBaseUrl + "/contents/";
    if (!token.empty()) return base + urlEncodePathSegment(token) + "/landing";
    return base + std::to_string(number);
}

// The shared id is preferred and the record's own id stands in when it is 0. The token is passed
// along as well and outranks either number in projectAddress.
void HomeProjectSelector::showProjectQrCode(KDProjectRef* project) {
    if (!project) return;
    showQrCode(project->sharedProjectId != 0 ? project->sharedProjectId : project->id, project->projectToken);
}

void HomeProjectSelector::showQrCode(int32_t number, const std::string& token) {
    // One primary dialog at a time: a second request is logged and dropped, not queued.
    if (primaryDialog) {
        KDLog("ignore: title=%s message=%s", "Show QR code", "");
        return;
    }
    const std::string address = projectAddress(number, token);
    // This function owns the image until the dialog's onClose takes it over at the end, because
    // saving needs the pixels later. Until then an early return has to release it.
    KDImage* image = KDImage::createQRCode(address, qrCodeSize, engine::Color4B(0, 0, 0, 255),
                                           engine::Color4B(255, 255, 255, 255));
    if (!image) return;
    engine::Texture2D* texture = image->createTexture();
    engine::Sprite* code = texture ? engine::Sprite::createWithTexture(texture) : nullptr;
    // The sprite keeps the texture from here on, so the reference from createTexture is given
    // back, also when no sprite was made.
    if (texture) texture->release();
    if (!code) {
        image->release();
        return;
    }
    const Size shown = code->getContentSize();
    // The panel never gets narrower than 480: a code 300 wide gives 400 + 80, one 500 wide gives
    // 580. The height grows with the code and leaves room below it for the buttons.
    KDDialogBox* dialog = openFormDialog(Size(std::max(400.0f, shown.width) + 80, 40 + shown.height + 140),
                                         translate("Show QR code"));
    if (!dialog) {
        image->release();
        return;
    }
    const float width = dialog->content->getContentSize().width;
    code->setName("qrCode");   // what window scripts read it by
    code->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    // The code's lower edge sits at 80. The buttons are centred at 30 and are 40 high, so they
    // reach from 10 to 50 and stay clear of it.
    code->setPosition(width / 2, 80);
    dialog->content->addChild(code);

    KDButton* save = dialogButton(dialog, "project_text_save.png", "Save QR", Vec2(width * 3 / 4, 30));
    KDButton* copy = dialogButton(dialog, "project_text_copy.png", "Copy URL", Vec2(width / 4, 30));
    copy->tapCallback = [this, dialog, address](KDButton*) {
        PlatformFunctions::copyTextToClipboard(address);
        dialog->close(0);
        showMessage(translate("Copy"), translate("Copied URL to clipboard."), nullptr);
    };
    // The file is written before the dialog closes, since closing releases the image this callback
    // uses.
    save->tapCallback = [this, dialog, image](KDButton*) {
        // The caches folder is emptied at every start: the picture stays there only to be copied out.
        const std::string path = PlatformFunctions::cachesDirectory() + "qr.png";
        // Tells a cancelled export from a failed one: a cancel closes the dialog without a
        // message, a failure is reported.
        bool canceled = false;
        bool written = image->saveToFile(path, true);
        if (written) {
            recompressPng(path);
            written = PlatformFunctions::exportToPictures(path, "qr.png", &canceled);
        }
        dialog->close(0);
        if (written) {
            showMessage(translate("Save"), translate("Saved QR code to album."), nullptr);
        } else if (!canceled) {
            showMessage(translate("Save"), translate("Save QR: failed"), nullptr);
        }
    };
    // openFormDialog may have set its own onClose. It is copied before being replaced and called
    // first, so its work still happens along with the release of the image.
    auto forget = dialog->onClose;
    dialog->onClose = [forget, image] {
        if (forget) forget();
        image->release();
    };
}
