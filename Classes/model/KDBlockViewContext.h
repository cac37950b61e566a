// KDBlockViewContext: what a block's view needs of the program editor that shows it: the character being
// edited (its sounds, poses and definitions), the characters of the loaded project, the names of the
// listed projects, note names, and the button delegate that hears taps on delete badges. The program
// editor installs its implementation while it is open; until then every answer is "no editor". Not
// owned by the model; main thread only. Whether an editor is open at all is KDModelContext's answer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class KDButtonDelegate;
class KDCharacter;

class KDBlockViewContext {
public:
    virtual ~KDBlockViewContext() = default;

    // The installed context, or the one that answers "no editor".
    static KDBlockViewContext& get();
    // Not owned; null puts the empty context back.
    static void install(KDBlockViewContext* context);

    // The character whose programs the editor shows; null when none is open.
    virtual KDCharacter* openCharacter() const { return nullptr; }
    // The loaded project's characters, stage first.
    virtual std::vector<KDCharacter*> projectCharacters() const { return {}; }
    // The name of a project of the editor's project list; "" when the id is not listed.
    virtual std::string projectName(int32_t projectId) const;
    // The name of a note number; the number as text when the note list is missing.
    virtual std::string noteName(int32_t note) const;
    virtual KDButtonDelegate* buttonDelegate() const { return nullptr; }
};
