// KDSharedProjects: the projects database of the downloaded public works, kept in the shared data
// folder. The application object owns one and installs it while it lives (so do the store's tests);
// the one installed before that has no database. Main thread.
#pragma once

class KDProjectDatabase;

class KDSharedProjects {
public:
    KDSharedProjects() = default;
    ~KDSharedProjects();
    KDSharedProjects(const KDSharedProjects&) = delete;
    KDSharedProjects& operator=(const KDSharedProjects&) = delete;

    // The installed one, or the one without a database.
    static KDSharedProjects& get();
    // Not owned; null puts the one without a database back.
    static void install(KDSharedProjects* projects);
    void uninstall();

    // Opened on first need in the application's shared data folder; null when there is no such folder or
    // it cannot be opened (the next call tries again).
    KDProjectDatabase* getSharedProjectDatabase();

private:
    struct NoDatabase {};
    explicit KDSharedProjects(NoDatabase) : _opens(false) {}

    bool _opens = true;
    KDProjectDatabase* _database = nullptr;   // owned
};
