/*
 * Tears down the engine's singletons and starts a new director, then drives it by hand one frame
 * at a time.
 */
#include "engine/testing/HeadlessDirector.h"

#include "engine/2d/LabelFontCache.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/network/HttpClient.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/platform/UserDefault.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/TextureCache.h"

namespace engine {

void HeadlessDirector::setUp() {
    // Resetting first makes getInstance() below run after the old director was destroyed, so its
    // scene and settings don't carry over.
    reset();
    Director* director = Director::getInstance();
    director->setAnimationInterval(FRAME);
    director->startAnimation();
}

void HeadlessDirector::stepFrames(int frames, float dt) {
    Director* director = Director::getInstance();
    // Thirty frames at the default step pass 0.5 seconds in total; a count of zero or less runs
    // none.
    for (int i = 0; i < frames; ++i) director->stepFrame(dt);
}

void HeadlessDirector::reset() {
    // Threads that post to the main thread stop before the director goes.
    network::HttpClient::destroyInstance();
    GLView::setCurrent(nullptr);
    audio::SimpleAudioEngine::end();
    Director::destroyInstance();
    SpriteFrameCache::destroyInstance();
    TextureCache::destroyInstance();
    LabelFontCache::destroyInstance();
    // Cleared after the director and caches, so anything autoreleased while they were torn down is
    // released too.
    AutoreleasePool::getInstance()->clear();
    UserDefault::destroyInstance();
    FileUtils::destroyInstance();
}

}  // namespace engine
