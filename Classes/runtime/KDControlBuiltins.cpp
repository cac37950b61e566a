#include "runtime/KDControlBuiltins.h"

#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/RemoveSelf.h"
#include "foundation/KDLog.h"
#include "model/KDListenerManager.h"
#include "foundation/KDRandom.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDStage.h"
#include "runtime/KDBuiltinArguments.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDProcessorStackState.h"
#include "runtime/KDProgramHost.h"
#include "ui/KDBaseScene.h"
#include "ui/KDButton.h"
#include "ui/KDInputBox.h"
#include "ui/KDKeyboard.h"

namespace {

using Arguments = std::vector<KDValue*>;
using Frame = KDProcessorStackState;

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

const auto& textAt = KDBuiltinArguments::textAt;
const auto& numberAt = KDBuiltinArguments::numberAt;

KDValue* number(double value) { return KDBuiltinArguments::number(value); }

bool isOwnStage(const KDProcessor* script) { return KDBuiltinArguments::isStageScript(script); }

KDValue* broadcastMessage(KDProcessor* script, const std::string& name, Arguments& arguments, Frame*) {
    bool wait = name == "@sendMessageAndWait";
    if (wait) script->resetResponses();
    KDProcessor::sendMessage(script, textAt(arguments, 0), arguments, wait);
    return nullptr;
}

KDValue* sendToTargets(KDProcessor* script, const std::string& name, Arguments& arguments, Frame*) {
    bool wait = name == "@sendMessage2AndWait";
    if (wait) script->resetResponses();
    KDProcessor::resolveTargets(script, arguments.empty() ? nullptr : arguments[0], textAt(arguments, 1),
                                arguments, wait);
    return nullptr;
}

// Places the clone at a random place of the stage that does not collide with the caller, in at most
// 100 tries (the last one is kept). A stage without width or height has one place: its centre.
void placeAtRandom(KDProcessor* script, KDInstance* clone, KDStage* stage) {
    KDInstance* caller = script->instance;
    const engine::Size size = stage->getContentSize();
    int32_t width = static_cast<int32_t>(size.width);
    int32_t height = static_cast<int32_t>(size.height);
    if (width <= 0 || height <= 0) {
        clone->setPosition(engine::Vec2(size.width / 2, size.height / 2));
        return;
    }
    int32_t x0 = static_cast<int32_t>(caller->m_x);
    int32_t y0 = static_cast<int32_t>(caller->m_y);
    for (int attempt = 0; attempt < 100; ++attempt) {
        int32_t x = randomInt(0, width) + x0;
        if (x > width) x %= width;
        int32_t y = randomInt(0, height) + y0;
        if (y > height) y %= height;
        clone->setPosition(engine::Vec2(static_cast<float>(x), static_cast<float>(y)));
        if (isOwnStage(script) || !clone->collidesWith(caller)) return;
    }
}

// "@clone", "@clone2", "@clone2position", "@clone2random": a new instance of the character, its
// "~onClone" handlers started with the built-in's remaining arguments, and "clonedInstance" set.
KDValue* cloneCharacter(KDProcessor* script, const std::string& name, Arguments& arguments, Frame*) {
    KDInstance* caller = script->instance;
    if (!caller) return nullptr;
    KDCharacter* character = name == "@clone" ? caller->getCharacter() : KDBuiltinArguments::characterNamed(textAt(arguments, 0));
    KDStage* stage = caller->getStage();
    if (!character || character->isStage || !stage) return nullptr;
    KDInstance* made = KDInstance::create(character, stage);
    if (!made) return nullptr;

    size_t first = 1;
    if (name == "@clone2position") {
        made->setPosition(engine::Vec2(static_cast<float>(numberAt(arguments, 1)),
                                       static_cast<float>(numberAt(arguments, 2))));
        made->setAngle(0);
        first = 3;
    } else if (name == "@clone2random") {
        placeAtRandom(script, made, stage);
        made->setAngle(0);
    } else if (name == "@clone2" && isOwnStage(script)) {
        const engine::Size size = stage->getContentSize();
        made->setPosition(engine::Vec2(size.width / 2, size.height / 2));
    } else {
        made->setPosition(engine::Vec2(caller->m_x, caller->m_y));
        made->setAngle(caller->m_angle);
    }
    made->stepPhysicsWith(caller);

    const KDListenerManager::ListenerSet handlers =
        KDListenerManager::getInstance()->findListeners(character, "~onClone");
    for (KDBlock* handler : handlers) {
        KDProcessor* started = KDProcessor::create(made, handler, {});
        if (started) KDProcessor::bindArguments(caller, arguments, first, started->executionStack.front(), handler);
    }
    if (KDVariable* cloned = script->findOrCreateLocalVariable("clonedInstance")) {
        cloned->setString(makeInstanceRef(made->getHandle()));
    }
    return nullptr;
}

KDValue* countInstances(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    const std::string& target = textAt(arguments, 0);
    size_t count = 0;
    if (startsWith(target, kCharacterRefPrefix)) {
        if (KDCharacter* character = KDProcessor::findCharacterById(parseCharacterRef(target))) {
            for (KDInstance* instance : character->instances) {
                if (KDInstance::findLive(instance->getHandle()) == instance) ++count;
            }
        }
    } else if (startsWith(target, kTagRefPrefix)) {
        const std::string tag = target.substr(5);
        for (const auto& [handle, instance] : liveInstances) {
            if (instance->m_tag == tag) ++count;
        }
    }
    return number(static_cast<double>(count));
}

KDValue* leaveStage(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    KDInstance* instance = script->instance;
    if (!instance || isOwnStage(script)) return nullptr;
    instance->retain();
    instance->leave();
    const std::set<KDProcessor*> live = KDProcessor::getLiveProcessors();
    for (KDProcessor* other : live) {
        if (other->instance == instance) other->stop();
    }
    instance->release();
    return nullptr;
}

// Drops the instance's pending question (it never answers; its script waits until stopped and the
// question's hold on it goes), hides the on-screen keyboard and removes the speech balloons.
void dropQuestion(KDInstance* instance) {
    if (!instance) return;
    instance->m_askCompletion = nullptr;
    KDKeyboard::hide(0.1f);
    instance->removeSpeechBalloons();
}

KDValue* stopSaying(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    dropQuestion(script->instance);
    return nullptr;
}

KDValue* say(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    KDInstance* instance = script->instance;
    if (!instance) return nullptr;
    engine::Node* balloon = instance->addSpeechBalloon(instance->m_sprite, expandReferences(textAt(arguments, 0)));
    KDInstance::runTimedBalloon(balloon, static_cast<float>(numberAt(arguments, 1)));
    return nullptr;
}

// The hold a pending question keeps on its script: taken with the question, let go when the question
// is answered, cancelled or dropped, whichever path destroys the completion.
std::shared_ptr<KDProcessor> holdWhileAsking(KDProcessor* script) {
    script->retain();
    script->asking = true;
    return std::shared_ptr<KDProcessor>(script, [](KDProcessor* held) {
        held->asking = false;
        held->release();
    });
}

// Stores the answer in "answer", reports it as the block's result and lets the script go on; nothing
// for a script that has stopped or finished meanwhile.
void deliverAnswer(KDProcessor* script, const std::string& answer) {
    if (!script->isLive() || script->stopped) return;
    KDVariable* variable = script->findOrCreateLocalVariable("answer");
    if (variable) {
        variable->setString(answer);
        if (Frame* frame = script->getCurrentFrame()) frame->setResult(variable);
    }
    script->setWaiting(false);
    if (KDProcessor::closeEditorDialog) KDProcessor::closeEditorDialog();
}

// The question box at the bottom of the stage; its entry hands the text to the instance's pending
// question and goes.
void openQuestionBox(KDInstance* instance, KDStage* stage) {
    const float width = stage->getContentSize().width;
    KDInputBox* box = KDInputBox::create(stage, stage, engine::Size(width / 2, 48), 24, "");
    if (!box) return;
    box->setLocalZOrder(4);
    box->setName("ask");
    box->setPosition(engine::Vec2(width / 4, 24));
    auto answer = instance->askAnswerHandler();
    box->setCallback([box, answer] {
        answer(box->textLabel ? box->textLabel->getString() : std::string());
        box->runAction(engine::RemoveSelf::create(true));
    });
    stage->addChild(box);
}

// Waits until the question is answered. A script whose question cannot be put (another is pending, or
// no balloon is made) waits until it is stopped, without a hold that nothing would let go of.
KDValue* ask(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    script->setWaiting(true);
    KDInstance* instance = script->instance;
    if (!instance) return nullptr;
    if (instance->m_askCompletion) {
        KDLog("waiting preceding question");
        return nullptr;
    }
    if (!instance->addSpeechBalloon(instance->m_sprite, textAt(arguments, 0))) return nullptr;
    std::shared_ptr<KDProcessor> hold = holdWhileAsking(script);
    instance->m_askCompletion = [hold](const std::string& answer) { deliverAnswer(hold.get(), answer); };
    if (KDStage* stage = instance->getStage()) openQuestionBox(instance, stage);
    return nullptr;
}

KDValue* stopScripts(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    std::string mode = textAt(arguments, 0);
    if (mode != "all" && mode != "this" && mode != "other" && !arguments.empty() && arguments[0]) {
        const auto& json = arguments[0]->finalValue()->getJson();
        if (json.is_string()) mode = json.get<std::string>();
    }
    const std::set<KDProcessor*> live = KDProcessor::getLiveProcessors();
    if (mode == "all") {
        for (KDProcessor* other : live) {
            dropQuestion(other->instance);
            other->stop();
        }
    } else if (mode == "this") {
        script->stop();
    } else if (mode == "other") {
        for (KDProcessor* other : live) {
            if (other != script && other->instance == script->instance) other->stop();
        }
    }
    return nullptr;
}

KDValue* countSteps(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    KDCharacter* character = script->instance ? script->instance->getCharacter() : nullptr;
    return number(character ? character->countProgramBlocks() : 0);
}

KDValue* isAlmostFinished(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    if (script->stopped) return number(1);
    if (!script->handler || script->executionStack.empty()) return number(0);
    KDBlock* last = script->handler;
    while (last->next) last = last->next;
    return number(script->executionStack.front()->current == last ? 1 : 0);
}

KDValue* setStar(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    KDProgramHost::get().award(numberAt(arguments, 0));
    return nullptr;
}

KDValue* getStar(KDProcessor*, const std::string&, Arguments&, Frame*) { return number(KDProgramHost::get().star()); }

}  // namespace

namespace {

// "@startProject", "@stopProject": a tap on the running scene's run or stop button, exactly as by the
// user (the buttons are made on first use).
KDValue* tapRunButton(KDProcessor*, const std::string& name, Arguments&, Frame*) {
    KDBaseScene* scene = KDBaseScene::getRunningScene();
    if (!scene) return nullptr;
    if (!scene->playButton || !scene->stopButton) scene->createRunButtons();
    KDButton* button = name == "@startProject" ? scene->playButton : scene->stopButton;
    if (button) button->notifyTapped();
    return nullptr;
}

// "@openProject" ("@project:" id, optionally ":" and a shared id): the open editor decides; a text
// without a project id, or no editor, does nothing.
KDValue* openProject(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    const std::string& reference = textAt(arguments, 0);
    int32_t id = parseProjectRef(reference);
    if (id == 0 || !KDProgramHost::get().hasEditor()) return nullptr;
    int32_t sharedProjectId = 0;
    size_t idEnd = reference.find(':', reference.find(':') + 1);
    if (idEnd != std::string::npos) {
        std::string shared = reference.substr(idEnd + 1);
        shared = shared.substr(0, shared.find(':'));
        sharedProjectId = static_cast<int32_t>(std::strtol(shared.c_str(), nullptr, 10));
    }
    KDProgramHost::get().openProject(id, sharedProjectId, script);
    return nullptr;
}

}  // namespace

const std::map<std::string, KDBuiltinTable::Builtin>& KDControlBuiltins::all() {
    static const std::map<std::string, KDBuiltinTable::Builtin> builtins = {
        {"@stopSaying", stopSaying},
        {"@say", say},
        {"@ask", ask},
        {"@sendMessage", broadcastMessage},
        {"@sendMessageAndWait", broadcastMessage},
        {"@sendMessage2", sendToTargets},
        {"@sendMessage2AndWait", sendToTargets},
        {"@clone", cloneCharacter},
        {"@clone2", cloneCharacter},
        {"@clone2position", cloneCharacter},
        {"@clone2random", cloneCharacter},
        {"@instanceNumber", countInstances},
        {"@leave", leaveStage},
        {"@stopProcessor", stopScripts},
        {"@steps", countSteps},
        {"@setStar", setStar},
        {"@getStar", getStar},
        {"@openProject", openProject},
        {"@startProject", tapRunButton},
        {"@stopProject", tapRunButton},
        {"@isProcessorAlmostFinished", isAlmostFinished},
    };
    return builtins;
}
