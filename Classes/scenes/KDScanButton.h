// KDScanButton: the QR-code button that stands 10 points right of a dialog's text box and starts a scan
// for it (the user transfer's passcode, the device group's registration code, the parental limits' App
// ID, the developer settings' API address), and the scan itself: the screen's busy box "Launching
// Camera", then a tenth of a second later the platform asked for a code, which answers the screen's
// KDBarcodeDelegate. Main thread.
#pragma once
#include <functional>
#include <string>

class KDBarcodeDelegate;
class KDBaseScene;
class KDButton;
class KDInputBox;

class KDScanButton {
public:
    // A button of the box's height x 0.9 with a QR picture, named `name`, added to the box's parent;
    // null when the box has no parent or the picture cannot be made.
    static KDButton* addBeside(KDInputBox* box, const std::string& name, std::function<void()> onTap);
    // The button whose tap starts a scan for `screen` (startScan).
    static KDButton* addBeside(KDInputBox* box, const std::string& name, KDBaseScene* screen,
                               KDBarcodeDelegate* delegate);
    // The busy box, then the scan a tenth of a second later (an action of the screen); nothing while the
    // screen's busy box cannot be shown.
    static void startScan(KDBaseScene* screen, KDBarcodeDelegate* delegate);
};
