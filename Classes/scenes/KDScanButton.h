// KDScanButton: the small QR code button beside an input box that starts the camera program to read a
// code into it (the parental limits' App ID, the developer settings' API address): a white icon button
// with a QR code of the text "QR", 0.9 x the box's height, just right of the box in the box's parent.
// Starting a scan shows the screen's busy box "Launching Camera" and a tenth of a second later asks the
// platform for a code, which answers the screen's KDBarcodeDelegate. Plain functions; main thread only.
#pragma once
#include <functional>

class KDBarcodeDelegate;
class KDBaseScene;
class KDButton;
class KDInputBox;

class KDScanButton {
public:
    // The button beside `box` (added to the box's parent) whose tap starts a scan for `screen`; null
    // when the box has no parent or the picture cannot be made.
    static KDButton* addBeside(KDInputBox* box, KDBaseScene* screen, KDBarcodeDelegate* delegate);
    // The busy box, then the scan a tenth of a second later (an action of the screen).
    static void startScan(KDBaseScene* screen, KDBarcodeDelegate* delegate);
};
