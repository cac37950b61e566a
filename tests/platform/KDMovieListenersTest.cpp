/*
 * Checks how KDMovieListeners passes movie reports on to its registered delegates. Both tests
 * register stack objects with the one shared instance from get(), send reports through it and read
 * the counters the delegates kept. Because that instance outlives a test, each test ends by
 * checking that it is empty; a delegate left in it would dangle once its test returned.
 */
#include "platform/KDMovieListeners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CountingListener : KDMovieDelegate {
    void onMoviesFinished() override { ++finished; }
    void onMovieStarted(const std::string& name) override { started.push_back(name); }
    int finished = 0;
    std::vector<std::string> started;
};

// Takes itself and the other listener out when told the movies finished.
struct LeavingListener : KDMovieDelegate {
    void onMoviesFinished() override {
        ++finished;
        // These removals run while onMoviesFinished is still being handed round, so the walk over
        // the listeners has to survive losing the current one and another.
        KDMovieListeners::get().removeMovieDelegate(this);
        KDMovieListeners::get().removeMovieDelegate(other);
    }
    void onMovieStarted(const std::string&) override {}
    KDMovieDelegate* other = nullptr;
    int finished = 0;
};

TEST(KDMovieListeners, EachListenerHearsEachReportOnce) {
    KDMovieListeners& listeners = KDMovieListeners::get();
    CountingListener a, b;
    listeners.addMovieDelegate(&a);
    // The repeated add and the null add must both change nothing: one onMoviesFinished leaves
    // a.finished at 1, not 2.
    listeners.addMovieDelegate(&a);
    listeners.addMovieDelegate(&b);
    listeners.addMovieDelegate(nullptr);
    listeners.onMovieStarted("intro.mp4");
    listeners.onMoviesFinished();
    EXPECT_EQ(a.started, std::vector<std::string>{"intro.mp4"});
    EXPECT_EQ(a.finished, 1);
    EXPECT_EQ(b.finished, 1);

    listeners.removeMovieDelegate(&a);
    listeners.removeMovieDelegate(nullptr);
    listeners.onMoviesFinished();
    EXPECT_EQ(a.finished, 1);
    EXPECT_EQ(b.finished, 2);
    listeners.removeMovieDelegate(&b);
    EXPECT_TRUE(listeners.empty());
}

TEST(KDMovieListeners, AListenerRemovedWhileTheOthersAreToldHearsNothingMore) {
    KDMovieListeners& listeners = KDMovieListeners::get();
    CountingListener counted;
    LeavingListener leaving;
    leaving.other = &counted;
    listeners.addMovieDelegate(&counted);
    listeners.addMovieDelegate(&leaving);
    listeners.onMoviesFinished();
    listeners.onMoviesFinished();
    EXPECT_EQ(leaving.finished, 1);
    // Whichever of the two the set holds first, the counted one hears at most the first report.
    EXPECT_LE(counted.finished, 1);
    EXPECT_TRUE(listeners.empty());
}

}  // namespace
