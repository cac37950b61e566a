// KDScreenOpener: the screens that the coding screen and the screens beside it open but do not know:
// the home screen and its content tabs, and the pose and sound editors of a sprite. The application
// object makes them and installs itself while it lives; until then (and in tests that install a plain
// one) no screen is made. Main thread.
#pragma once
#include <string>

namespace engine {
class Scene;
}
class KDCharacter;

class KDScreenOpener {
public:
    KDScreenOpener() = default;
    virtual ~KDScreenOpener();
    KDScreenOpener(const KDScreenOpener&) = delete;
    KDScreenOpener& operator=(const KDScreenOpener&) = delete;

    // The installed opener, or the one that makes no screen.
    static KDScreenOpener& get();
    // Not owned; null puts the one that makes no screen back.
    static void install(KDScreenOpener* opener);
    // Puts the one that makes no screen back when this one is installed.
    void uninstall();

    // Switches to the home tab that shows the catalogue's content of that name; quiet loads its list
    // without the loading dialog. False when no change is made.
    virtual bool openContent(const std::string& name, bool quiet) { (void)name; (void)quiet; return false; }
    // Null without an application.
    virtual engine::Scene* createHomeScene() { return nullptr; }
    virtual engine::Scene* createCharacterEditorScene(KDCharacter* character, const std::string& directory,
                                                      bool canEditPoses) {
        (void)character;
        (void)directory;
        (void)canEditPoses;
        return nullptr;
    }
    // The sound editor of the character's sounds, new ones made in `resourceDirectory`.
    virtual engine::Scene* createSoundEditorScene(KDCharacter* character, const std::string& resourceDirectory) {
        (void)character;
        (void)resourceDirectory;
        return nullptr;
    }
};
