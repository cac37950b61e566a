// KDAppModelContext: the application object's answers to the block model's questions about the current
// user (level, settings, lesson number, data folder) and the open program editor. The application object
// owns one and installs it while it lives. Main thread only.
#pragma once
#include "model/KDModelContext.h"

class AppDelegate;

class KDAppModelContext : public KDModelContext {
public:
    explicit KDAppModelContext(AppDelegate& app) : app(app) {}

    bool hasUser() const override;
    KDUserLevel userLevel() const override;
    // "showVAList" and "makeLocalVariable"; false for any other key.
    bool userFlag(const std::string& key) const override;
    int32_t userLessonNo() const override;
    std::string userDirectory() const override;
    bool hasEditor() const override;

private:
    AppDelegate& app;
};
