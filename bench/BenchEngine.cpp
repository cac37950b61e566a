/*
 * Prepares the shared engine singletons and tables for one benchmark, pointed at the program's
 * resources and a temporary writable folder, and clears listeners, timers, measurers and that
 * folder when the object dies.
 */
#include "BenchEngine.h"

#include <filesystem>

#include "BenchProjects.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "model/KDListenerManager.h"
#include "foundation/KDObject.h"
#include "runtime/KDTimerManager.h"
#include "model/KDBlockMeasurers.h"
#include "model/KDInstancePropertyTable.h"
#include "runtime/KDBuiltinTable.h"

BenchEngine::BenchEngine() : _writable(std::filesystem::temp_directory_path().string() + "/kodara-bench-writable") {
    std::filesystem::create_directories(_writable);
    engine::HeadlessDirector::setUp();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setDefaultResourceRootPath(BenchProjects::resourcesDirectory() + "/");
    files->setWritablePath(_writable + "/");
    KDBuiltinTable::registerBuiltins();
    KDInstancePropertyTable::registerProperties();
    KDBlockMeasurers::install();
    KDListenerManager::getInstance()->clear();
    KDTimerManager::getInstance()->reset();
}

BenchEngine::~BenchEngine() {
    // Drained before the director goes and again after it, so that objects the reset itself leaves
    // in the pool are released too.
    KDObject::drainAutoreleasePool();
    engine::HeadlessDirector::reset();
    KDObject::drainAutoreleasePool();
    KDBlockMeasurers::uninstall();
    KDListenerManager::getInstance()->clear();
    KDTimerManager::getInstance()->reset();
    std::error_code ignored;
    // The error_code form does not throw on a failed removal.
    std::filesystem::remove_all(_writable, ignored);
}
