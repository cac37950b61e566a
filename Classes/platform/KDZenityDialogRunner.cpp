/*
 * Shows file dialogs by running a desktop program and reading the path it prints. Each dialog
 * prepares the same question in a zenity and a kdialog form, and ask runs them through the
 * launcher, waiting until the program ends. A cancelled dialog, a failure and missing programs all
 * come back as an empty text.
 */
#include "platform/KDZenityDialogRunner.h"

#include "platform/KDProcessLauncher.h"

namespace {

// The closing slash marks the text as a folder to open, not a file to select in its parent. An
// empty folder stays empty, as a lone slash would mean the root.
std::string withSlash(const std::string& folder) {
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string joined(const std::vector<std::string>& patterns, const char* separator) {
    std::string text;
    for (const std::string& pattern : patterns) text += (text.empty() ? "" : separator) + pattern;
    return text;
}

// kdialog's filter argument: one "patterns|label" line per filter.
std::string kdialogFilter(const std::vector<KDDialogRunner::FileFilter>& filters) {
    std::string text;
    for (const KDDialogRunner::FileFilter& filter : filters) {
        // The patterns "*.wav" and "*.ogg" with the label "Sounds" give "*.wav *.ogg|Sounds";
        // zenity's filters below put the label first.
        text += (text.empty() ? "" : "\n") + joined(filter.patterns, " ") + "|" + filter.label;
    }
    return text;
}

}  // namespace

KDZenityDialogRunner::KDZenityDialogRunner(KDProcessLauncher& launcher) : _launcher(launcher) {}

std::string KDZenityDialogRunner::ask(const std::vector<std::string>& zenity, const std::vector<std::string>& kdialog) {
    std::string output;
    int status = _launcher.run(zenity, &output);
    // A cancelled dialog ends with a positive status, so it does not bring up the second program.
    if (status < 0) {
        output.clear();
        status = _launcher.run(kdialog, &output);
    }
    if (status != 0) return "";
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

std::string KDZenityDialogRunner::openFile(const std::string& initialFolder, const std::vector<FileFilter>& filters) {
    std::vector<std::string> zenity = {"zenity", "--file-selection", "--filename=" + withSlash(initialFolder)};
    for (const FileFilter& filter : filters) {
        zenity.push_back("--file-filter=" + filter.label + " | " + joined(filter.patterns, " "));
    }
    std::vector<std::string> kdialog = {"kdialog", "--getopenfilename", withSlash(initialFolder),
                                        kdialogFilter(filters)};
    return ask(zenity, kdialog);
}

std::string KDZenityDialogRunner::chooseFolder(const std::string& title, const std::string& initialFolder) {
    std::vector<std::string> zenity = {"zenity", "--file-selection", "--directory",
                                       "--filename=" + withSlash(initialFolder)};
    std::vector<std::string> kdialog = {"kdialog", "--getexistingdirectory", withSlash(initialFolder)};
    // With no title the option is left out and the program shows its own.
    if (!title.empty()) {
        zenity.push_back("--title=" + title);
        kdialog.push_back("--title");
        kdialog.push_back(title);
    }
    return ask(zenity, kdialog);
}

std::string KDZenityDialogRunner::saveFile(const std::string& initialFolder, const std::string& initialName,
                                           const std::vector<FileFilter>& filters) {
    // The folder "music" and the name "a.wav" give "music/a.wav"; with an empty folder the name
    // stands alone.
    const std::string start = withSlash(initialFolder) + initialName;
    std::vector<std::string> zenity = {"zenity", "--file-selection", "--save", "--filename=" + start};
    for (const FileFilter& filter : filters) {
        zenity.push_back("--file-filter=" + filter.label + " | " + joined(filter.patterns, " "));
    }
    std::vector<std::string> kdialog = {"kdialog", "--getsavefilename", start, kdialogFilter(filters)};
    return ask(zenity, kdialog);
}
