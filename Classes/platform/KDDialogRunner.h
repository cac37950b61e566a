// KDDialogRunner: the desktop's file and folder dialogs as the platform layer uses them. They block the
// calling (main) thread until the user is done. Tests answer in their place
// (PlatformFunctions::setDialogRunner).
#pragma once
#include <string>
#include <vector>

class KDDialogRunner {
public:
    // One entry of an open-file dialog's filter list: a label and its name patterns ("*.png").
    struct FileFilter {
        std::string label;
        std::vector<std::string> patterns;
    };

    virtual ~KDDialogRunner() = default;
    // An existing file chosen in `initialFolder`, the first filter preselected; "" on cancel.
    virtual std::string openFile(const std::string& initialFolder, const std::vector<FileFilter>& filters) = 0;
    // A folder chosen starting at `initialFolder`; "" on cancel.
    virtual std::string chooseFolder(const std::string& title, const std::string& initialFolder) = 0;
    // A path to write to, offered as `initialName` in `initialFolder`, the first filter preselected; the
    // file need not exist and is not asked about when it does. "" on cancel.
    virtual std::string saveFile(const std::string& initialFolder, const std::string& initialName,
                                 const std::vector<FileFilter>& filters) = 0;
};
