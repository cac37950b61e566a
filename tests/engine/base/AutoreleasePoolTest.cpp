/*
 * Checks that clearing the pool gives back one reference per autorelease, and that objects added
 * during a clear stay until the next.
 */
#include "engine/base/AutoreleasePool.h"

#include <gtest/gtest.h>

#include "engine/base/Ref.h"

namespace {

class Tracked : public engine::Ref {
public:
    explicit Tracked(int* deleted) : _deleted(deleted) {}
    ~Tracked() override { ++*_deleted; }

private:
    int* _deleted;
};

}  // namespace

TEST(AutoreleasePool, ClearReleasesOnceAndKeepsRetainedObjects) {
    engine::AutoreleasePool* pool = engine::AutoreleasePool::getInstance();
    // The pool is shared, so leftovers of earlier tests must go before anything is counted.
    pool->clear();
    int deleted = 0;
    auto* kept = new Tracked(&deleted);
    kept->autorelease();
    // The count goes from 1 to 2 here and back to 1 at the clear, so the release at the end
    // deletes the object.
    kept->retain();
    auto* dropped = new Tracked(&deleted);
    dropped->autorelease();
    EXPECT_TRUE(pool->contains(kept));
    pool->clear();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    EXPECT_FALSE(pool->contains(kept));
    kept->release();
    EXPECT_EQ(deleted, 2);
}

TEST(AutoreleasePool, ObjectsAutoreleasedWhileClearingWaitForTheNextClear) {
    class Chain : public engine::Ref {
    public:
        explicit Chain(engine::Ref* next) : _next(next) {}
        // Runs inside the first clear below, adding to the pool while it is being emptied.
        ~Chain() override {
            if (_next) _next->autorelease();
        }

    private:
        engine::Ref* _next;
    };
    engine::AutoreleasePool* pool = engine::AutoreleasePool::getInstance();
    pool->clear();
    int deleted = 0;
    auto* last = new Tracked(&deleted);
    (new Chain(last))->autorelease();
    pool->clear();
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(pool->size(), 1u);
    pool->clear();
    EXPECT_EQ(deleted, 1);
}
