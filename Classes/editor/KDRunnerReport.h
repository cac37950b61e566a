// KDRunnerReport: the JSON report of a headless run: frames run, script steps, wall time, every live
// instance (character, position, angle, scale, alpha, z, pose, tag, label, speech, visibility and its
// variables by their plain names, lists as arrays), the open dialogs, the sounds played and the log
// lines. Values appear as the program shows them: a text in the program's number form becomes a JSON
// number, any other text stays text. Sounds and log lines may be recorded from any thread; the report
// itself is read on the main thread. Owned by the headless runner.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class KDRunnerReport {
public:
    struct Totals {
        int64_t frames = 0;
        int64_t steps = 0;
        double wallMs = 0;
    };

    void recordSound(const std::string& path, bool music);
    void recordLogLine(const std::string& line);
    // Sound files below the project folder or the resources are reported relative to that folder.
    void setFolders(const std::string& projectDirectory, const std::string& resourcesDirectory) {
        _folders = {projectDirectory, resourcesDirectory};
    }

    // One JSON object (compact, one line) of the totals and the live state now.
    std::string write(const Totals& totals) const;

    // The JSON text of a shown text: a number in the program's number form ("-12", "0.5") or else the
    // quoted text.
    static std::string shownValueJson(const std::string& shown);

private:
    struct Sound {
        std::string path;
        bool music;
    };

    mutable std::mutex _mutex;   // _sounds, _log
    std::vector<Sound> _sounds;
    std::vector<std::string> _log;
    std::vector<std::string> _folders;
};
