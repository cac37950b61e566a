// KDStarHost: what the star award of a lesson ("@setStar", "@getStar") needs of the open program editor,
// which lives in a layer above the interpreter: the project's stars and lesson number, saving, the hint
// tutorial, the usage log and the star dialog. The editor installs its implementation while it is open;
// until then there is no editor: no stars are kept and nothing is shown. Not owned; main thread only.
#pragma once
#include <cstdint>

class KDStarHost {
public:
    virtual ~KDStarHost() = default;

    // The installed host, or the one that answers "no editor".
    static KDStarHost& get();
    // Not owned; null puts the empty host back.
    static void install(KDStarHost* host);

    // The built-in's rules: the log line, the hints, the clamp to 0..3, a student's star only rising,
    // and the dialog shown unless the star is 0 or an equal or lower one finds a dialog still showing.
    void award(double count);

    virtual bool hasEditor() const { return false; }
    virtual int32_t star() const { return 0; }
    virtual void setStar(int32_t star) { (void)star; }
    virtual void saveProject() {}
    // The project attribute "lesson".
    virtual int32_t lessonNumber() const { return 0; }
    virtual void finishHints() {}
    virtual void addHintStep(int32_t step) { (void)step; }
    // The usage event of a student's award ("set_star" with the project, the star and the time since
    // the project was opened).
    virtual void logStarEvent(int32_t star) { (void)star; }
    // The star dialog (tag 1000 on the editor's frame layer).
    virtual bool isStarDialogShowing() const { return false; }
    // Removes a showing star dialog, then opens the animated one for the star.
    virtual void showStarDialog(int32_t star) { (void)star; }
};
