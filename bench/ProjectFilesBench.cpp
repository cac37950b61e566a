// Loading and saving a large project: 200 sprites with 2000 blocks in all, read into the program editor
// from its folder, and written back with the project writer.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchEngine.h"
#include "BenchProjects.h"
#include "editor/KDProgramEditor.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDObject.h"
#include "model/KDCharacter.h"

namespace {

constexpr int kSprites = 200;
constexpr int kBlocksPerSprite = 10;

// Every sprite with its one instance on the stage, or null.
KDProgramEditor* loadEditor(const std::string& folder) {
    KDProgramEditor* editor = KDProgramEditor::createWithFolder(folder, nullptr);
    if (!editor) return nullptr;
    editor->retain();
    if (editor->loadProject(nullptr, nullptr, nullptr) && editor->getCharacters().size() == kSprites + 1) {
        size_t instances = 0;
        for (const KDCharacter* character : editor->getCharacters()) instances += character->instances.size();
        if (instances == kSprites + 1) return editor;
    }
    editor->release();
    return nullptr;
}

// Lets go of the editor as the coding scene does: the frame that follows frees it with its project.
void closeEditor(KDProgramEditor* editor) {
    editor->release();
    KDObject::drainAutoreleasePool();
    engine::HeadlessDirector::stepFrames(1);
    KDObject::drainAutoreleasePool();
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
        closeEditor(editor);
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
    closeEditor(editor);
}

}  // namespace

BENCHMARK(loadLargeProject)->Unit(benchmark::kMillisecond);
BENCHMARK(saveLargeProject)->Unit(benchmark::kMillisecond);
