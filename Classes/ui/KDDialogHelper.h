// KDDialogHelper: the mix-in through which a screen or panel shows its standard dialogs: a message or
// question with a row of buttons, a one-line text entry, an alert that may stand over another dialog, and
// the busy indicator. At most one dialog of each of the three kinds is open per host; a second request of
// the same kind is refused. The host answers KDBaseLayerDelegate; every dialog is parented to its frame
// layer. The dialogs belong to the node tree; the helper only refers to them, and a slot empties whenever
// its dialog closes by any path. Main thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "ui/KDBaseLayerDelegate.h"

namespace engine {
class Node;
}
class KDDialogBox;
class KDInputBox;
class KDScrollingLayer;

class KDDialogHelper : public KDBaseLayerDelegate {
public:
    using ButtonCallback = std::function<void(int)>;
    using TextCallback = std::function<void(const std::string&)>;

    // Closes the three dialogs that are still open.
    virtual ~KDDialogHelper();

    // Lays out a modal dialog of `width` on `parent` with the title, the message and a row of at most ten
    // buttons (none when `callback` is null or empty), widened when long labels would not fit; a message
    // that does not fit into the parent scrolls above the buttons. Null when the box cannot be made.
    static KDDialogBox* createDialog(engine::Node* parent, const std::string& title, const std::string& message,
                                     const ButtonCallback* callback, const std::vector<std::string>* labels,
                                     float width, float titleFontSize, float messageFontSize, float extraHeight);

    // A message or question in the primary slot; a button press reports the label's index and leaves the
    // dialog open until the host closes it (usually with closeDialog). False while the slot is taken
    // ("ignore: title=%s message=%s" in the log) or when the box cannot be made.
    bool showDialog(const std::string& title, const std::string& message, const ButtonCallback& callback,
                    const std::vector<std::string>& labels, float width = 300, float titleFontSize = 16,
                    float messageFontSize = 14, float extraHeight = 0);
    // The same in the alert slot, 300 points wide: it may stand over the primary dialog.
    bool showAlert(const std::string& title, const std::string& message, const ButtonCallback& callback,
                   const std::vector<std::string>& labels);
    // A one-line text entry in the primary slot, its field sized by `maxLength` (0 or less: no limit).
    // "OK" hands the text to `callback` and closes; the close button and Escape only close.
    bool showInputDialog(const std::string& title, const std::string& message, const std::string& initialText,
                         const std::string& placeholder, const TextCallback& callback, int maxLength);
    // The busy indicator with its cycling dots and walking mascots; false while one is shown.
    bool showBusy(const std::string& message);
    void hideBusy();
    // Closes the primary dialog at once and forgets it and its field.
    void closeDialog();

    KDDialogBox* primaryDialog = nullptr;
    KDDialogBox* busyDialog = nullptr;
    KDDialogBox* alertDialog = nullptr;
    ButtonCallback primaryCallback;
    ButtonCallback alertCallback;
    KDInputBox* inputBox = nullptr;  // the field of the open input dialog; null once it closes
    TextCallback inputCallback;
    KDScrollingLayer* messageScrollLayer = nullptr;  // the last dialog's message when too long to fit

protected:
    KDDialogHelper() = default;

private:
    // Opens a message dialog into one of the two slots that refuse a second request.
    bool showInSlot(KDDialogBox*& slot, ButtonCallback& slotCallback, const std::string& title,
                    const std::string& message, const ButtonCallback& callback,
                    const std::vector<std::string>& labels, float width, float titleFontSize,
                    float messageFontSize, float extraHeight);
};
