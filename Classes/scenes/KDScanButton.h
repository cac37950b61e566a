// KDScanButton: the QR-code button that stands 10 points right of a dialog's text box and starts a scan
// for it (the user transfer's passcode, the device group's registration code). Main thread.
#pragma once
#include <functional>
#include <string>

class KDButton;
class KDInputBox;

class KDScanButton {
public:
    // A button of the box's height x 0.9 with a QR picture, named `name`, added to the box's parent;
    // null when the box has no parent or the picture cannot be made.
    static KDButton* addBeside(KDInputBox* box, const std::string& name, std::function<void()> onTap);
};
