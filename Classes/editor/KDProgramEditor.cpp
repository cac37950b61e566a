#include "editor/KDProgramEditor.h"

#include <vector>

#include "foundation/KDListenerManager.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "runtime/KDProcessor.h"

KDProgramEditor* currentProgramEditor = nullptr;

KDProgramEditor::KDProgramEditor() { currentProgramEditor = this; }

KDProgramEditor::~KDProgramEditor() {
    if (currentProgramEditor == this) currentProgramEditor = nullptr;
}

KDProgramEditor* KDProgramEditor::create() {
    auto* editor = new KDProgramEditor();
    if (!editor->init()) {
        delete editor;
        return nullptr;
    }
    editor->autorelease();
    return editor;
}

void KDProgramEditor::startEvent(const std::string& name) {
    KDListenerManager::ListenersByCharacter listening = KDListenerManager::getInstance()->findListenersByName(name);
    for (auto& [character, handlers] : listening) {
        std::vector<KDInstance*> instances(character->instances.begin(), character->instances.end());
        for (KDInstance* instance : instances) {
            for (KDBlock* handler : handlers) KDProcessor::create(instance, handler, {});
        }
    }
}
