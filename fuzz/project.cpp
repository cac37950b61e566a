// A project document on any text, loaded the way the coding screen and kodara-run load it (an editor in
// the coding scene), written by the project writer, then loaded again from what was written: that load
// succeeds, and writing again gives the same bytes.
#include "editor/KDProgramEditor.h"
#include "editor/KDRunControl.h"
#include "editor/KodaraScene.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDObject.h"
#include "foundation/Settings.h"
#include "fuzz/FuzzSupport.h"
#include "model/KDBlockMeasurers.h"
#include "model/KDInstancePropertyTable.h"
#include "model/KDListenerManager.h"
#include "model/KDModelContext.h"
#include "platform/PlatformFunctions.h"
#include "runtime/KDBuiltinTable.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDTimerManager.h"

namespace {

// A signed-in student whose data folder is in the scratch folder, as in kodara-run.
class FuzzUser : public KDModelContext {
public:
    bool hasUser() const override { return true; }
    KDUserLevel userLevel() const override { return KDUserLevel::Student; }
    std::string userDirectory() const override { return fuzz_support::scratchFolder() + "/Documents/user"; }
    bool hasEditor() const override { return currentProgramEditor != nullptr; }
};

KodaraScene* codingScene() {
    static KodaraScene* coding = [] {
        const std::string scratch = fuzz_support::scratchFolder();
        engine::HeadlessDirector::setUp();
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setDefaultResourceRootPath(std::string(KODARA_SOURCE_DIR) + "/resources/");
        files->setWritablePath(scratch + "/");
        PlatformFunctions::setCachesDirectory(scratch + "/Caches/");
        PlatformFunctions::setDocumentsDirectory(scratch + "/Documents/");
        Settings::setDocumentsDirectory(scratch + "/Documents/");
        KDFileUtils::createDirectory(scratch + "/Caches/");
        KDFileUtils::createDirectory(scratch + "/Documents/user");
        static FuzzUser user;
        KDModelContext::install(&user);
        KDBuiltinTable::registerBuiltins();
        KDInstancePropertyTable::registerProperties();
        KDBlockMeasurers::install();
        KDRunControl::runServices = {};   // no sound preparation
        engine::Scene* scene = KodaraScene::createScene();
        fuzz_support::require(scene && currentKodaraScene);
        engine::Director::getInstance()->runWithScene(scene);
        return currentKodaraScene;
    }();
    return coding;
}

// The editor of the folder in the coding scene, loaded; null when the document did not load.
KDProgramEditor* open(KodaraScene* coding, const std::string& folder) {
    KDProgramEditor* editor = KDProgramEditor::createWithFolder(folder, nullptr);
    fuzz_support::require(editor != nullptr);
    coding->setEditor(editor);
    return editor->loadProject(coding, coding->getFrameLayer(), coding->getContentLayer()) ? editor : nullptr;
}

void close(KodaraScene* coding) {
    KDProcessor::releaseAll();
    if (coding->editor) coding->editor->run().beginLeaving();
    coding->setEditor(nullptr);
    KDListenerManager::getInstance()->clear();
    KDTimerManager::getInstance()->reset();
    engine::AutoreleasePool::getInstance()->clear();
    KDObject::drainAutoreleasePool();
}

}  // namespace

// The engine and the scene are set up once, before the first input (whose time limit they would use up).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    codingScene();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KodaraScene* coding = codingScene();
    const std::string folder = fuzz_support::scratchFolder() + "/project";
    const std::string document = folder + "/project.json";
    fuzz_support::writeFile(document, fuzz_support::text(data, size));
    KDProgramEditor* editor = open(coding, folder);
    if (!editor) {
        close(coding);
        return 0;
    }
    const std::string written = editor->writeProjectJson();
    close(coding);

    fuzz_support::writeFile(document, written);
    editor = open(coding, folder);
    fuzz_support::require(editor != nullptr, "the written document loads");
    const std::string rewritten = editor->writeProjectJson();
    close(coding);
    if (rewritten != written) std::fprintf(stderr, "written:\n%s\nrewritten:\n%s\n", written.c_str(), rewritten.c_str());
    fuzz_support::require(rewritten == written, "a second write gives the same bytes");
    return 0;
}
