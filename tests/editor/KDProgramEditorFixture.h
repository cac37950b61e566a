// KDProgramEditorFixture: the fixture of the program editor's tests: the interpreter fixture's library
// and recording built-ins, a project folder of the test's own with that library in "include/", and
// editors opened on documents written into it, shown in the running scene, with the sprite Cat's programs
// in a block area of their own.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "editor/KDBlockArea.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDRunControl.h"
#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/events/Touch.h"
#include "foundation/KDFileUtils.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "store/KDProjectRef.h"
#include "support/FileFixtures.h"
#include "support/ScriptFixture.h"
#include "ui/KDScrollingLayer.h"

namespace editor_test {

// Blocks the editor tests add to the interpreter fixture's library: a move, the events the editor starts
// and the music blocks whose notes a run prepares.
constexpr const char* kEditorLibrary = R"([
{"attributes":{"blockType":"defineAction","definitionId":"@testMoveTo"},"input":[{"type":"inLabel","value":"go to"},{"type":"inValue","value":"x"}]},
{"attributes":{"blockType":"defineEvent","definitionId":"~onStop"},"input":[{"type":"inLabel","value":"when stopped"}]},
{"attributes":{"blockType":"defineEvent","definitionId":"~onLoad"},"input":[{"type":"inLabel","value":"when loaded"}]},
{"attributes":{"blockType":"defineEvent","definitionId":"~onTapBlock"},"input":[{"type":"inLabel","value":"when a block is tapped"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@playNote"},"input":[{"type":"inLabel","value":"play note"},{"type":"inValue","value":"n"},{"type":"inValue","value":"beats"}]},
{"attributes":{"blockType":"defineAction","definitionId":"setTempo"},"input":[{"type":"inLabel","value":"tempo"},{"type":"inValue","value":"t"}]}
])";

class KDProgramEditorFixture : public runtime_test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        testing_support::writeFile(folder + "/include/editor.json", kEditorLibrary);
        KDBuiltinTable::add("@testMoveTo", [](KDProcessor* script, const std::string&, std::vector<KDValue*>& arguments,
                                              KDProcessorStackState*) -> KDValue* {
            if (!arguments.empty()) script->instance->setX(static_cast<float>(arguments[0]->finalValue()->getNumber()));
            return nullptr;
        });
        documentPath = folder + "/project.json";
        KDRunControl::runServices = {};   // no sound: everything counts as ready
    }

    void TearDown() override {
        KDRunControl::runServices = {};   // the hooks may capture the test's locals
        close();
        KDRunControl::runServices = KDRunControl::synthesizerServices();
        ScriptFixture::TearDown();
    }

    // Writes the document and opens an editor on the folder; the editor stands in the running scene.
    // The record (null: a fresh one) is the editor's to retain.
    KDProgramEditor* open(const std::string& document, KDProjectRef* record = nullptr) {
        testing_support::writeFile(documentPath, document);
        return reopen(record);
    }
    KDProgramEditor* reopen(KDProjectRef* record = nullptr) {
        if (record) record->retain();   // closing drains the pool the record may stand in
        close();
        editor = KDProgramEditor::createWithFolder(folder, record);
        if (record) record->release();
        loaded = editor->loadProject(nullptr, scene, scene);
        return editor;
    }
    void close() {
        if (!editor) return;
        KDProcessor::releaseAll();
        editor->removeFromParent();
        editor = nullptr;
        engine::AutoreleasePool::getInstance()->clear();
        KDObject::drainAutoreleasePool();
    }

    std::string fileText() const { return KDFileUtils::getStringFromFile(documentPath); }

    // A document with a backdrop and one sprite "Cat" (id 10000001) whose programs are given; its single
    // instance stands at x 10.
    static std::string document(const std::string& programs, const std::string& attributes = "{}") {
        return R"({"attributes":)" + attributes + R"(,"background":{"attributes":{"id":"1"},"id":"10000001"},)"
               R"("characters":[{"attributes":{"id":"10000001","name":"Cat"},)"
               R"("images":[{"id":"10000001","sizeX":"40","sizeY":"30"}],"programs":)" + programs +
               R"(,"instances":[{"x":"10","y":"20","z":"3"}]}]})";
    }

    // Shows Cat's programs in a block area 700 x 400 at x 100 of the editor, whose left side stands for
    // the palette, with the drag layer over it; Cat becomes the current sprite (null when it is missing).
    KDCharacter* showCatInBlockArea() {
        KDScrollingLayer* area = KDScrollingLayer::create(700, 400);
        area->setPosition(100, 0);
        editor->addChild(area);
        engine::Node* dragLayer = engine::Node::create();
        editor->addChild(dragLayer);
        editor->blocks().attach(area, dragLayer);
        KDCharacter* sprite = editor->findCharacter(10000001);
        if (!sprite) return nullptr;
        editor->sprites().setCurrentCharacter(sprite, false);
        int32_t depth = 1;
        for (KDBlock* top : sprite->programs) {
            if (top->hideLevel > 0) continue;
            top->updateSizeTree(top->type == KDBlockType::FUNCTION);
            top->showViewTree(editor->blocks().layer()->container, true);
            depth = top->layout(depth);
        }
        sprite->layoutOrder = depth;
        return sprite;
    }

    // The n-th value part (from 0, in the row's order) of the block; null when it has fewer.
    static KDBlock* valuePart(KDBlock* block, int n) {
        for (KDBlock* part = block ? block->inputs : nullptr; part; part = part->next) {
            if (part->type == KDBlockType::VALUE && n-- == 0) return part;
        }
        return nullptr;
    }
    // A finger taps the middle of the block in the editor's block area.
    void tap(KDBlock* block) {
        const engine::Vec2 at = editor->blocks().layer()->container->convertToWorldSpace(
            block->position + engine::Vec2(block->size.width / 2, -block->size.height / 2));
        engine::Touch touch;
        touch.setTouchInfo(1, at.x, at.y);
        editor->blocks().onScrollingLayerTouchBegan(editor->blocks().layer(), &touch);
        editor->blocks().onScrollingLayerTouchEnded(editor->blocks().layer(), &touch);
    }

    KDInstance* cat() const {
        KDCharacter* character = editor->findCharacter(10000001);
        return character && !character->instances.empty() ? *character->instances.begin() : nullptr;
    }

    KDProgramEditor* editor = nullptr;
    bool loaded = false;
    std::string documentPath;
};

}  // namespace editor_test
