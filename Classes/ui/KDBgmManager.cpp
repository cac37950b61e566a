/*
 * Creates the manager autoreleased, so its keeper must retain it, and silences the music on
 * destruction.
 */
#include "ui/KDBgmManager.h"

#include "engine/audio/SimpleAudioEngine.h"

KDBgmManager* KDBgmManager::create() {
    auto* manager = new KDBgmManager();
    manager->autorelease();
    return manager;
}

KDBgmManager::~KDBgmManager() { engine::audio::SimpleAudioEngine::getInstance()->stopBackgroundMusic(false); }
