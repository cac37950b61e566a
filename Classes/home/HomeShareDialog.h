// HomeShareDialog: the content of the last question before a work goes to the server: the work's
// picture in its frame, "Check with an adult before sharing" and the notice on what is checked, the
// final checklist, the choice whether others may remix it, "Terms" (the terms page of sharing, pushed
// above the home screen, the question still open beneath) and "Agree and Share" / "Cancel". The list
// opens the dialog in its primary slot and hands it here to be filled; "Agree and Share" closes it,
// writes the remix choice into the record and calls the list back. Main thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Node;
class Scene;
}
class KDDialogBox;
class KDInputBox;
class KDProjectRef;

class HomeShareDialog {
public:
    using SceneFactory = std::function<engine::Scene*()>;

    // The terms page of sharing, made by the application, which installs it; without one "Terms" does
    // nothing.
    static void setTermsSceneFactory(SceneFactory factory);

    // Sets the record's remix choice the dialog opens with: a work of this computer that was never
    // shared is offered for remixing when the user's app is not the one the program ships with; a work
    // that may not be remixed is never offered. Otherwise the record keeps its choice.
    static void applyDefaultRemixChoice(KDProjectRef* project);
    // The choices the remix field offers, in order: the translated "Allow remix share" (left out when
    // the work may not be remixed) and "Do not remix share".
    static std::vector<std::string> remixOptions(const KDProjectRef& project);
    // Whether the field's text allows remixing: exactly the translated "Allow remix share".
    static bool allowsRemix(const std::string& fieldText);

    // Fills the opened dialog (its opener's frame layer given for the field) for the work; `agreed` runs
    // after "Agree and Share" has closed the dialog and written the choice into the record. The dialog
    // holds the record while it is open. False when a part cannot be made.
    static bool fill(KDDialogBox* dialog, engine::Node* frameLayer, KDProjectRef* project, std::function<void()> agreed);

private:
    // The select box of the remix choices beside the field.
    static void chooseRemix(KDDialogBox* dialog, KDInputBox* field, const KDProjectRef& project);
};
