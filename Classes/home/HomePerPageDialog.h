// HomePerPageDialog: the page-size dialog of the home tabs' gear buttons: a titled, modal dialog with one
// row (its label and a three-digit number field that keeps a whole number in 1..999, anything else
// becoming "100") and an OK button that hands the field's text on. Main thread only.
#pragma once
#include <functional>
#include <string>

namespace engine {
class Node;
}
class KDBaseScene;
class KDInputBox;

class HomePerPageDialog {
public:
    HomePerPageDialog() = delete;

    // Opens the dialog on the scene's frame layer; its field (null when none could be made), which lives
    // until `onClosed` runs. `onOk` gets the field's text.
    static KDInputBox* show(KDBaseScene* scene, engine::Node* frameLayer, const std::string& title,
                            const std::string& rowLabel, const std::string& okIcon, int current,
                            const std::function<void(const std::string&)>& onOk, const std::function<void()>& onClosed);
};
