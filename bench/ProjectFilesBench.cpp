// Loading and saving a large project: 200 sprites with 2000 blocks in all, read into the program editor
// from its folder and shown for one frame on a scene (every round checks that all 200 instances stand),
// and written back with the project writer.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchEngine.h"
#include "BenchProjects.h"
#include "editor/KDProgramEditor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDObject.h"
#include "model/KDInstance.h"

namespace {

constexpr int kSprites = 200;
constexpr int kBlocksPerSprite = 10;

KDProgramEditor* loadEditor(const std::string& folder) {
    KDProgramEditor* editor = KDProgramEditor::createWithFolder(folder, nullptr);
    if (!editor) return nullptr;
    editor->retain();
    if (editor->loadProject(nullptr, nullptr, nullptr) && editor->getCharacters().size() == kSprites + 1) return editor;
    editor->release();
    return nullptr;
}

void loadLargeProject(benchmark::State& state) {
    BenchEngine engine;
    const std::string folder = BenchProjects::largeProject(kSprites, kBlocksPerSprite);
    for (auto _ : state) {
        KDProgramEditor* editor = loadEditor(folder);
        if (!editor) {
            state.SkipWithError("the project did not load");
            return;
        }
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(editor);
        engine::Director::getInstance()->replaceScene(scene);
        engine::HeadlessDirector::stepFrames(1);
        const size_t standing = liveInstances.size();
        editor->removeFromParent();
        editor->release();
        engine::Director::getInstance()->replaceScene(engine::Scene::create());
        engine::HeadlessDirector::stepFrames(1);
        KDObject::drainAutoreleasePool();
        if (standing != kSprites + 1) {
            state.SkipWithError(("the frame showed " + std::to_string(standing) + " instances").c_str());
            return;
        }
    }
    state.counters["blocks"] = benchmark::Counter(double(kSprites * kBlocksPerSprite) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void saveLargeProject(benchmark::State& state) {
    BenchEngine engine;
    const std::string folder = BenchProjects::largeProject(kSprites, kBlocksPerSprite);
    KDProgramEditor* editor = loadEditor(folder);
    if (!editor) {
        state.SkipWithError("the project did not load");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = editor->writeProjectJson();
        if (text.empty() || !KDFileUtils::writeStringAtomically(folder + "/saved.json", text)) {
            state.SkipWithError("the project was not written");
            break;
        }
        bytes += text.size();
    }
    state.SetBytesProcessed(int64_t(bytes));
    editor->release();
    KDObject::drainAutoreleasePool();
}

}  // namespace

BENCHMARK(loadLargeProject)->Unit(benchmark::kMillisecond);
BENCHMARK(saveLargeProject)->Unit(benchmark::kMillisecond);
