// KodaraSceneFixture: the program editor's fixture with a coding scene around the editor: the scene is
// made once per test, its frame hooks are taken off (the tests step the scripts themselves), and
// documents open in the scene's own layers.
#pragma once
#include <string>

#include "editor/KDProgramEditorFixture.h"
#include "editor/KodaraScene.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "model/KDBlockMeasurers.h"
#include "support/FileFixtures.h"

namespace editor_test {

class KodaraSceneFixture : public KDProgramEditorFixture {
protected:
    void SetUp() override {
        KDProgramEditorFixture::SetUp();
        KDBlockMeasurers::install();   // the break view and the pieces draw the code
        codingScene = KodaraScene::createScene();
        codingScene->retain();
        coding = currentKodaraScene;
        engine::Director::getInstance()->setOnBeforeDrawScene(nullptr);
        engine::Director::getInstance()->setOnAfterDrawScene(nullptr);
    }
    void TearDown() override {
        close();
        codingScene->release();
        KDBlockMeasurers::uninstall();
        KDProgramEditorFixture::TearDown();
    }

    // The document's editor in the coding scene's layers.
    void openInScene(const std::string& text) {
        testing_support::writeFile(documentPath, text);
        close();
        editor = KDProgramEditor::createWithFolder(folder, nullptr);
        coding->setEditor(editor);
        loaded = editor->loadProject(coding, coding->getFrameLayer(), coding->getContentLayer());
        ASSERT_TRUE(loaded);
    }

    engine::Scene* codingScene = nullptr;
    KodaraScene* coding = nullptr;
};

}  // namespace editor_test
