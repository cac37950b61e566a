// SettingsDialogFixture: a running screen with the interface art, a documents folder of the test's own
// (the shipped settings copied in) and a recording settings host with an injected font list, for the
// tests of the base scene's settings dialogs. Helpers find the dialog's boxes by their field key.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/2d/Label.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/UserDefault.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDFileUtils.h"
#include "foundation/Settings.h"
#include "support/TestPaths.h"
#include "ui/KDBaseScene.h"
#include "ui/KDBgmManager.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"
#include "ui/KDSettingsHost.h"
#include "ui/KDTouchOwner.h"

// A screen that counts its rebuilds.
class SettingsScreen : public KDBaseScene {
public:
    // Steps one frame before returning, so the caller gets a screen that has already been through
    // a frame. The result is null when the screen could not be wrapped in a scene.
    static SettingsScreen* run(const engine::Color4B& frameColor = engine::Color4B(2, 185, 135, 255)) {
        auto* screen = new SettingsScreen(frameColor);
        engine::Scene* scene = wrapInScene(screen);
        if (!scene) return nullptr;
        engine::Director::getInstance()->runWithScene(scene);
        engine::HeadlessDirector::stepFrames(1);
        return screen;
    }
    // Counts instead of rebuilding, so the screen a test holds stays in place after a dialog asks
    // for a reload.
    void reloadScene() override { ++reloads; }
    engine::Color4B getFrameColor() const override { return frameColor; }

    int reloads = 0;

private:
    explicit SettingsScreen(const engine::Color4B& color) : frameColor(color) {}
    engine::Color4B frameColor;
};

// Records what the dialogs ask of the application and answers like it.
class RecordingSettingsHost : public KDSettingsHost {
public:
    // Gives back the reference taken in getBgmManager(). The host is a member of the fixture, so
    // this runs after TearDown().
    ~RecordingSettingsHost() override {
        if (bgmManager) bgmManager->release();
    }
    float computeScreenScale() override { return screenScale; }
    // Besides recording, passes the factors on to the global KDScaleFactors, so code that reads
    // them there sees the change. TearDown() puts the globals back.
    void applyScaleFactors(float resource, float font) override {
        appliedResourceScale = resource;
        appliedFontScale = font;
        KDScaleFactors::setResourceScaleFactor(resource);
        KDScaleFactors::setFontScaleFactor(font);
    }
    void setLanguage(int code) override { languages.push_back(code); }
    void reloadContents() override { ++contentReloads; }
    void logUsageEvent(const std::map<std::string, std::string>& fields) override { events.push_back(fields); }
    // Made on the first request, so a test that never asks for music has none. The retain is the
    // host's own reference and keeps the manager alive between calls, which all return the same
    // one.
    KDBgmManager* getBgmManager() override {
        if (!bgmManager) {
            bgmManager = KDBgmManager::create();
            bgmManager->retain();
        }
        return bgmManager;
    }
    engine::Scene* createTextPage(const std::string& page) override {
        pages.push_back(page);
        return engine::Scene::create();
    }
    std::vector<std::string> fontFamilies() override { return families; }

    float screenScale = 1.0f;
    // Zero until applyScaleFactors() is called, which lets a test tell "not applied" from a real
    // factor.
    float appliedResourceScale = 0.0f;
    float appliedFontScale = 0.0f;
    std::vector<int> languages;
    int contentReloads = 0;
    std::vector<std::map<std::string, std::string>> events;
    KDBgmManager* bgmManager = nullptr;
    std::vector<std::string> pages;
    std::vector<std::string> families;
};

// Much of what the dialogs use is global: the settings instance, the installed host, the scale
// factors, the touch owner and the open select box. SetUp() and TearDown() therefore both reset
// such state, so that no test sees what another left.
class SettingsDialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        scratch = testing_support::scratchDir();
        // The trailing slash matters: file names are appended to this text directly.
        documents = scratch + "/Documents/";
        std::filesystem::create_directories(documents);
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        files->setWritablePath(scratch + "/");
        // The old instance goes before the folder changes, so no settings read from another folder
        // carry over into this test.
        Settings::destroyInstance();
        Settings::setDocumentsDirectory(documents);
        KDScaleFactors::setResourceScaleFactor(2.0f);
        KDScaleFactors::setFontScaleFactor(1.0f);
        touchOwner = nullptr;
        KDSettingsHost::install(&host);
    }
    void TearDown() override {
        KDSelectBox::close();
        // The cached preview rows are detached and released while the settings instance that lists
        // them still exists. Clearing the list afterwards leaves no pointers to released rows in
        // it.
        Settings* settings = Settings::getInstance();
        for (engine::Node* row : settings->fontPreviewCache) {
            row->removeFromParent();
            row->release();
        }
        settings->fontPreviewCache.clear();
        // The host dies with the fixture, so the global pointer to it must be dropped first.
        KDSettingsHost::install(nullptr);
        touchOwner = nullptr;
        Settings::destroyInstance();
        Settings::setDocumentsDirectory("");
        engine::HeadlessDirector::reset();
        KDScaleFactors::setResourceScaleFactor(2.0f);
        KDScaleFactors::setFontScaleFactor(1.0f);
    }

    static KDDialogBox* topDialog() { return openDialogs.empty() ? nullptr : openDialogs.back(); }

    // Searches depth first, the node itself before its children, and returns the first box with
    // the key or null. The node must not be null.
    static KDInputBox* findBox(engine::Node* node, const std::string& key) {
        if (auto* box = dynamic_cast<KDInputBox*>(node); box && box->fieldKey == key) return box;
        for (engine::Node* child : node->getChildren()) {
            if (KDInputBox* found = findBox(child, key)) return found;
        }
        return nullptr;
    }
    // Null when the content has no child named "ok" or that child is not a KDButton.
    static KDButton* okButton(KDDialogBox* dialog) {
        return dynamic_cast<KDButton*>(dialog->content->getChildByName("ok"));
    }
    static std::string textOf(KDInputBox* box) { return box->textLabel->getString(); }
    // The texts of the open select box's rows.
    static std::vector<std::string> choices() {
        std::vector<std::string> texts;
        if (currentSelectBox) {
            for (KDSelectBoxItem* row : currentSelectBox->items) texts.push_back(row->getText());
        }
        return texts;
    }
    static void choose(const std::string& value) {
        ASSERT_NE(currentSelectBox, nullptr);
        // The callback is copied first because choosing may close the box, and the box owns the
        // original.
        KDSelectBox::SelectCallback select = currentSelectBox->onSelect;
        select(currentSelectBox->anchor, nullptr, value);
    }
    // What the keyboard leaves behind when it closes after the user typed `text`.
    static void typeInto(KDInputBox* box, const std::string& text) {
        // The label must hold the new text before the handler runs, since the handler is given
        // only the label and no keyboard.
        box->textLabel->setString(text);
        box->keyboardDidHide(nullptr, box->textLabel);
    }
    // Looks at the disk and not at the Settings instance, so it shows whether anything was really
    // saved.
    bool mySettingsExist() const { return std::filesystem::exists(documents + "my-settings.json"); }
    std::string mySettings() const { return KDFileUtils::getStringFromFile(documents + "my-settings.json"); }

    RecordingSettingsHost host;
    std::string scratch;
    std::string documents;
};
