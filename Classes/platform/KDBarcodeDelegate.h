// KDBarcodeDelegate: receives the text read by PlatformFunctions::scanBarcode (home, settings and welcome
// screens, the program helper). Called on the main thread.
#pragma once
#include <string>

class KDBarcodeDelegate {
public:
    virtual ~KDBarcodeDelegate() = default;
    virtual void onBarcode(const std::string& text) = 0;   // "" when nothing was read
};
