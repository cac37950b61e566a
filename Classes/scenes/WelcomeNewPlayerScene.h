// WelcomeNewPlayerScene: the nickname entry, where a new local user is made. The nickname typed into its
// box becomes the user's name and folder name: the characters a file name cannot hold are taken out and
// white space at both ends is cut, and a name whose folder exists (or that cannot be a folder at all) is
// refused with a dialog. OK chooses the name through selectUser, which makes the user, and goes on to the
// parents' confirmation. The back button and Escape return to the user list only while users exist.
// A reload (language, network) rebuilds this screen with an empty box. Main thread only.
#pragma once
#include <string>

#include "scenes/WelcomeScene.h"

namespace engine {
class Scene;
}
class KDButton;
class KDInputBox;

class WelcomeNewPlayerScene : public WelcomeScene {
public:
    static constexpr int NICKNAME_MAX_LENGTH = 14;

    static engine::Scene* createScene();

    bool init() override;
    const char* getSceneName() const override;
    // Replaces the running scene with a new nickname entry, without a transition.
    void reloadScene() override;

    // The nickname the box's text stands for: without the characters a file name cannot hold and without
    // white space at either end; "" when nothing is left.
    static std::string nicknameOf(const std::string& text);
    // Run when the keyboard closes: puts the nickname into the box and enables OK only for a free,
    // usable name (a taken one also opens the dialog "%s1 already exists").
    void checkNickname();
    // The busy indicator, then selectUser with the box's text, leading on to the parents' confirmation.
    void confirmNickname();

    KDInputBox* nicknameBox = nullptr;
    KDButton* okButton = nullptr;

private:
    WelcomeNewPlayerScene();
    void setOkEnabled(bool enabled);
};
