// KDZenityDialogRunner: the dialogs of KDDialogRunner through zenity, or kdialog when zenity is missing;
// with neither, every dialog counts as cancelled. The programs run through the given launcher.
#pragma once
#include "platform/KDDialogRunner.h"

class KDProcessLauncher;

class KDZenityDialogRunner : public KDDialogRunner {
public:
    explicit KDZenityDialogRunner(KDProcessLauncher& launcher);

    std::string openFile(const std::string& initialFolder, const std::vector<FileFilter>& filters) override;
    std::string chooseFolder(const std::string& title, const std::string& initialFolder) override;
    std::string saveFile(const std::string& initialFolder, const std::string& initialName,
                         const std::vector<FileFilter>& filters) override;

private:
    // Runs the zenity form, then the kdialog form when zenity cannot be started; the chosen path or "".
    std::string ask(const std::vector<std::string>& zenity, const std::vector<std::string>& kdialog);

    KDProcessLauncher& _launcher;
};
