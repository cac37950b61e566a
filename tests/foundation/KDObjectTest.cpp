/*
 * Tests manual reference counting, the autorelease pool and the reuse pool for objects. Probe
 * objects add their address to a shared list when destroyed, so tests can check whether, how often
 * and in what order objects ended. A new object starts with one reference; autorelease books a
 * release that drainAutoreleasePool carries out later. Pooled objects return to their KDObjectPool
 * at zero references while it has room. The list and the pools outlive a test, so the fixture
 * resets them.
 */
#include "foundation/KDObject.h"
#include "foundation/KDReusableObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The addresses are for comparison only; the objects behind them are gone and must not be
// dereferenced.
std::vector<const KDObject*>& destroyed() {
    static std::vector<const KDObject*> list;
    return list;
}

class Probe : public KDObject {
public:
    // The result has one reference and one pending release, so it ends at the next drain unless
    // someone retains it. Tests that call new directly get the reference without the pending
    // release.
    static Probe* create() {
        auto* probe = new Probe();
        probe->autorelease();
        return probe;
    }
    ~Probe() override {
        destroyed().push_back(this);
        if (onDestroy) onDestroy->autorelease();
        if (releaseOnDestroy) {
            releaseOnDestroy->release();
            releaseOnDestroy->release();
        }
    }
    const char* getClassName() const override { return "Probe"; }
    KDObject* onDestroy = nullptr;
    KDObject* releaseOnDestroy = nullptr;   // released twice
};

class Pooled : public KDReusableObject {
public:
    const char* getClassName() const override { return "Pooled"; }
    // The result of put tells the caller whether the pool kept the object.
    bool recycle() override { return pool().put(this); }
    static KDObjectPool<Pooled>& pool() {
        static KDObjectPool<Pooled> p;
        return p;
    }
};

class KDObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The drain comes first because it can destroy probes and refill the pool, and the two
        // clears then wipe those traces.
        KDObject::drainAutoreleasePool();
        destroyed().clear();
        Pooled::pool().clear();
    }
    void TearDown() override { KDObject::drainAutoreleasePool(); }
};

bool wasDestroyed(const KDObject* object) {
    for (const KDObject* gone : destroyed()) {
        if (gone == object) return true;
    }
    return false;
}

TEST_F(KDObjectTest, DrainDestroysWhatNobodyRetained) {
    Probe* kept = Probe::create();
    Probe* dropped = Probe::create();
    kept->retain();
    EXPECT_EQ(KDObject::pendingAutoreleaseCount(), 2u);
    EXPECT_TRUE(destroyed().empty());

    KDObject::drainAutoreleasePool();
    EXPECT_TRUE(wasDestroyed(dropped));
    EXPECT_FALSE(wasDestroyed(kept));
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    EXPECT_EQ(KDObject::pendingAutoreleaseCount(), 0u);
    kept->release();
    EXPECT_TRUE(wasDestroyed(kept));
}

TEST_F(KDObjectTest, EveryAutoreleaseGivesOneReleaseAtTheDrain) {
    Probe* probe = Probe::create();
    probe->retain();
    probe->retain();
    probe->autorelease();
    // Three references less two booked releases will leave one. The pending count is 1 because it
    // counts objects, not releases.
    EXPECT_EQ(probe->getAutoreleaseCount(), 2u);
    EXPECT_EQ(KDObject::pendingAutoreleaseCount(), 1u);

    KDObject::drainAutoreleasePool();
    EXPECT_EQ(probe->getReferenceCount(), 1u);
    EXPECT_EQ(probe->getAutoreleaseCount(), 0u);
    probe->release();
    EXPECT_TRUE(wasDestroyed(probe));
}

TEST_F(KDObjectTest, MoreAutoreleasesThanReferencesEndTheObjectOnce) {
    Probe* probe = Probe::create();
    probe->autorelease();
    KDObject::drainAutoreleasePool();
    EXPECT_EQ(destroyed().size(), 1u);
}

TEST_F(KDObjectTest, ObjectsAutoreleasedByDestructorsWaitForTheNextDrain) {
    auto* later = new Probe();
    Probe* first = Probe::create();
    first->onDestroy = later;

    KDObject::drainAutoreleasePool();
    EXPECT_TRUE(wasDestroyed(first));
    EXPECT_FALSE(wasDestroyed(later));
    EXPECT_EQ(KDObject::pendingAutoreleaseCount(), 1u);

    KDObject::drainAutoreleasePool();
    EXPECT_TRUE(wasDestroyed(later));
}

TEST_F(KDObjectTest, PendingObjectEndedByAnotherDestructorIsNotTouchedAgain) {
    auto* owner = new Probe();
    auto* victim = new Probe();
    owner->releaseOnDestroy = victim;
    owner->autorelease();   // visited first by the drain
    // victim now has two references, and the next call books one release. The destructor of owner
    // drops both references during the drain, so the drain must not touch victim when it reaches
    // that entry.
    victim->retain();
    victim->autorelease();
    KDObject::drainAutoreleasePool();
    EXPECT_TRUE(wasDestroyed(owner));
    EXPECT_TRUE(wasDestroyed(victim));
    EXPECT_EQ(destroyed().size(), 2u);
}

TEST_F(KDObjectTest, TheDrainVisitsObjectsInTheOrderOfTheirFirstAutorelease) {
    std::vector<Probe*> probes;
    for (int i = 0; i < 5; ++i) probes.push_back(new Probe());
    // First appearances give the order 3, 1, 4, 0, 2; the repeats of 1 and 3 do not move them.
    for (int i : {3, 1, 4, 0, 1, 2, 3}) probes[size_t(i)]->autorelease();
    probes[1]->retain();   // autoreleased twice: both releases come at the drain
    KDObject::drainAutoreleasePool();
    EXPECT_EQ(destroyed(), (std::vector<const KDObject*>{probes[3], probes[1], probes[4], probes[0], probes[2]}));
}

TEST_F(KDObjectTest, AnObjectThatEndsWhilePendingLeavesTheRestPending) {
    Probe* early = Probe::create();
    Probe* dropped = Probe::create();
    Probe* late = Probe::create();
    // The single reference goes here with a release still booked, so the entry has to leave the
    // pending list too.
    dropped->release();   // ended before the drain
    EXPECT_EQ(KDObject::pendingAutoreleaseCount(), 2u);
    KDObject::drainAutoreleasePool();
    EXPECT_EQ(destroyed(), (std::vector<const KDObject*>{dropped, early, late}));
}

TEST_F(KDObjectTest, EmptyDrainChangesNothing) {
    KDObject::drainAutoreleasePool();
    EXPECT_EQ(KDObject::pendingAutoreleaseCount(), 0u);
    EXPECT_TRUE(destroyed().empty());
}

TEST_F(KDObjectTest, PoolGrowsByAHundredAndKeepsAtMostAThousand) {
    KDObjectPool<Pooled>& pool = Pooled::pool();
    Pooled* first = pool.take();
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(pool.idleCount(), 99u);

    first->release();   // back to the pool, not deleted
    EXPECT_EQ(pool.idleCount(), 100u);
    EXPECT_EQ(pool.take(), first);

    std::vector<Pooled*> taken{first};
    // The first take made 100 objects, of which 99 are idle now. Those and ten more growths of 100
    // supply these 1099, so 1100 are held and none is idle.
    for (int i = 0; i < 1099; ++i) taken.push_back(pool.take());
    EXPECT_EQ(pool.idleCount(), 0u);
    for (Pooled* object : taken) object->release();   // the last hundred are deleted
    EXPECT_EQ(pool.idleCount(), KDReusableObject::kPoolCapacity);
}

TEST_F(KDObjectTest, PooledObjectAutoreleasedReturnsAtTheDrain) {
    Pooled* object = Pooled::pool().take();
    object->autorelease();
    size_t idle = Pooled::pool().idleCount();
    KDObject::drainAutoreleasePool();
    EXPECT_EQ(Pooled::pool().idleCount(), idle + 1);
    // The count can still be read after the drain because the pool kept the object instead of
    // deleting it.
    EXPECT_EQ(object->getReferenceCount(), 0u);
}

}  // namespace
