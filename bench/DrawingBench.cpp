// Drawing one frame of 200 sprites with pose pictures through the software renderer, the stage as the
// editor lays it out: with one sprite moved a point every frame, and unchanged from frame to frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchEngine.h"
#include "BenchProjects.h"
#include "editor/KDProgramEditor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDObject.h"
#include "model/KDStage.h"

namespace {

constexpr int kSprites = 200;

void drawSprites(benchmark::State& state, bool moving) {
    BenchEngine engine;
    KDProgramEditor* editor =
        KDProgramEditor::createWithFolder(BenchProjects::drawnSprites(kSprites), nullptr);
    if (!editor || !(editor->retain(), editor->loadProject(nullptr, nullptr, nullptr))) {
        state.SkipWithError("the project did not load");
        if (editor) editor->release();
        return;
    }
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(editor);
    engine::Director::getInstance()->runWithScene(scene);
    engine::HeadlessDirector::stepFrames(1);
    std::unique_ptr<engine::Renderer> renderer = engine::Renderer::createSoftware(800, 431);
    if (!renderer) {
        state.SkipWithError("no software renderer");
    } else {
        renderer->setViewport(engine::Size(800, 431), 1, 1, 0, 0);
        renderer->makeCurrent();
        renderer->renderScene(scene);   // textures made once, as after the first frame of a run
        engine::Node* moved = editor->getStage()->spriteLayer->getChildren().front();
        float step = 1;
        for (auto _ : state) {
            if (moving) {
                moved->setPosition(moved->getPosition() + engine::Vec2(step, 0));
                step = -step;
            }
            renderer->renderScene(scene);
        }
        state.counters["sprites"] =
            benchmark::Counter(double(kSprites) * double(state.iterations()), benchmark::Counter::kIsRate);
    }
    renderer.reset();
    editor->removeFromParent();
    editor->release();
    KDObject::drainAutoreleasePool();
}

}  // namespace

void drawMovingSprites(benchmark::State& state) { drawSprites(state, true); }
void drawUnchangedSprites(benchmark::State& state) { drawSprites(state, false); }

BENCHMARK(drawMovingSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(drawUnchangedSprites)->Unit(benchmark::kMillisecond);
