// TestAppContext: the application context and the session of the tests below the application object:
// data folders the test sets, users made on first use from their settings files (as the application
// makes them) and a current username. Installed as both while it lives. Header-only, for the tests of the
// services layer and above.
#pragma once
#include <map>
#include <string>

#include "foundation/KDAppContext.h"
#include "services/KDSession.h"
#include "services/KDUser.h"

class TestAppContext : public KDAppContext, public KDSession {
public:
    TestAppContext() {
        KDAppContext::install(this);
        KDSession::install(this);
    }
    void uninstall() {
        KDAppContext::uninstall();
        KDSession::uninstall();
    }
    ~TestAppContext() override {
        for (auto& entry : users) entry.second->release();
    }

    KDUser* getUser(const std::string& name) override {
        auto found = users.find(name);
        if (found != users.end()) return found->second;
        auto* user = new KDUser(name);
        if (!user->loadSettings()) {
            user->release();
            return nullptr;
        }
        return users.emplace(name, user).first->second;
    }
    void setUsername(const std::string& name) override {
        getUser(name);
        username = name;
    }

    void forgetUser(const std::string& name) override {
        auto found = users.find(name);
        if (found == users.end()) return;
        KDUser* user = found->second;
        users.erase(found);
        user->resetLoginState();
        user->release();
    }

    std::string getUsername() const override { return username; }
    KDUser* getCurrentUser() override { return getUser(username); }
    std::string getCurrentClassroomId() override {
        KDUser* user = getCurrentUser();
        return user ? user->classroomId : "";
    }

    std::string username;
    std::map<std::string, KDUser*> users;   // one reference held for each
};
