/*
 * Checks the message bus in its three roles: a register of listeners by character and message
 * name, a queue of posted messages, and a count of message names. Listeners decide whether a
 * message to a target is queued at all, and a queued item holds references to its target and
 * arguments until it is destroyed or the bus is cleared. The bus is a single shared object, so the
 * fixture empties it around each test.
 */
#include "model/KDListenerManager.h"

#include <gtest/gtest.h>

#include "foundation/KDValue.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"

namespace {

// The bus only keeps block pointers: distinct addresses stand for blocks here.
int blockSlots[3];
// These pointers may be compared and stored but never followed, since the memory behind them is
// not a block.
KDBlock* const onStart = reinterpret_cast<KDBlock*>(&blockSlots[0]);
KDBlock* const onTap = reinterpret_cast<KDBlock*>(&blockSlots[1]);
KDBlock* const onKey = reinterpret_cast<KDBlock*>(&blockSlots[2]);

class KDListenerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus->clear();
        cat = KDCharacter::create(10000001, "Cat");
        dog = KDCharacter::create(10000002, "Dog");
    }
    void TearDown() override {
        // The bus is cleared before the pool is drained, so it gives up its references first and
        // keeps no entry for a character that the drain destroys.
        bus->clear();
        KDObject::drainAutoreleasePool();
    }

    KDListenerManager* bus = KDListenerManager::getInstance();
    KDCharacter* cat = nullptr;
    KDCharacter* dog = nullptr;
};

TEST_F(KDListenerManagerTest, ListenersByNameAndCharacter) {
    bus->addListener(cat, "~onStart", onStart);
    // Registering the same block twice for one character has no further effect. The lookup by name
    // still finds two entries, because the dog's registration of that block counts separately.
    bus->addListener(cat, "~onStart", onStart);
    bus->addListener(dog, "~onStart", onStart);
    bus->addListener(cat, "~onTap", onTap);
    EXPECT_EQ(bus->findListeners(cat, "~onStart"), KDListenerManager::ListenerSet({onStart}));
    EXPECT_EQ(bus->findListenersByName("~onStart").size(), 2u);
    EXPECT_TRUE(bus->findListeners(dog, "~onTap").empty());
    EXPECT_TRUE(bus->findListeners(cat, "hello").empty());
    EXPECT_TRUE(bus->findListenersByName("hello").empty());
    EXPECT_STREQ(bus->getClassName(), "KDListenerManager");
}

TEST_F(KDListenerManagerTest, RemovingAListenerTakesAllItsRegistrations) {
    bus->addListener(cat, "~onStart", onStart);
    bus->addListener(dog, "~onStart", onStart);
    bus->addListener(cat, "~onTap", onTap);
    bus->removeListeners(onStart);
    EXPECT_TRUE(bus->findListeners(cat, "~onStart").empty());
    EXPECT_TRUE(bus->findListeners(dog, "~onStart").empty());
    EXPECT_EQ(bus->findListeners(cat, "~onTap").size(), 1u);
    // Removing a block again, or one that was never registered, must do nothing.
    bus->removeListeners(onStart);
    bus->removeListeners(onKey);
}

TEST_F(KDListenerManagerTest, RemovingOneCharactersListenerKeepsTheOthers) {
    bus->addListener(cat, "~onStart", onStart);
    bus->addListener(dog, "~onStart", onStart);
    bus->removeListener(cat, onStart);
    EXPECT_TRUE(bus->findListeners(cat, "~onStart").empty());
    EXPECT_EQ(bus->findListeners(dog, "~onStart"), KDListenerManager::ListenerSet({onStart}));
    // The cat's entry is already gone, so this repeated removal must not take the dog's entry in
    // its place.
    bus->removeListener(cat, onStart);
    bus->removeListener(dog, onStart);
    EXPECT_TRUE(bus->findListeners(dog, "~onStart").empty());
    bus->addListener(dog, "~onTap", onStart);   // nothing of the old registration is left behind
    EXPECT_TRUE(bus->findListeners(dog, "~onStart").empty());
}

TEST_F(KDListenerManagerTest, ReRegisteringUnderANewNameMovesTheListener) {
    bus->addListener(cat, "old", onStart);
    bus->removeListeners(onStart);
    bus->addListener(cat, "new", onStart);
    // The second removal has to find the block under its new name. If the bus still remembered the
    // old one, the listener would stay behind.
    bus->removeListeners(onStart);
    EXPECT_TRUE(bus->findListeners(cat, "old").empty());
    EXPECT_TRUE(bus->findListeners(cat, "new").empty());
}

TEST_F(KDListenerManagerTest, KeyListeners) {
    bus->addKeyPressedListener(cat, "@keycode:Any", onKey);
    bus->addKeyReleasedListener(cat, "@keycode:a", onKey);
    // The key is appended to a prefix for pressing or releasing, and the result is an ordinary
    // message name that the normal lookup finds.
    EXPECT_EQ(bus->findListeners(cat, "~onKeyPressed:@keycode:Any").size(), 1u);
    EXPECT_EQ(bus->findListeners(cat, "~onKeyReleased:@keycode:a").size(), 1u);
}

TEST_F(KDListenerManagerTest, QueueIsFirstInFirstOut) {
    // A message without a target is queued even though nobody listens.
    EXPECT_TRUE(bus->postMessage("A", nullptr, {}));
    EXPECT_TRUE(bus->postMessage("B", nullptr, {}));
    std::unique_ptr<KDMessageQueueItem> first = bus->popMessage();
    std::unique_ptr<KDMessageQueueItem> second = bus->popMessage();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->getName(), "A");
    EXPECT_EQ(second->getName(), "B");
    EXPECT_EQ(bus->popMessage(), nullptr);
}

TEST_F(KDListenerManagerTest, PostsToATargetNeedAListener) {
    KDInstance* instance = KDInstance::create(cat);
    // With a target, its character must have a listener for the name. Otherwise the post is
    // refused and leaves nothing in the queue.
    EXPECT_FALSE(bus->postMessage("~onTap", instance, {}));
    EXPECT_EQ(bus->queuedCount(), 0u);
    bus->addListener(cat, "~onTap", onTap);
    KDValue* argument = KDValue::create()->setString("x");
    // The count is taken as a baseline because the instance already has holders of its own; only
    // the difference made by the queue matters.
    const unsigned int held = instance->getReferenceCount();
    EXPECT_TRUE(bus->postMessage("~onTap", instance, {argument}));
    std::unique_ptr<KDMessageQueueItem> item = bus->popMessage();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->getTarget(), instance);
    ASSERT_EQ(item->getArguments().size(), 1u);
    EXPECT_EQ(item->getArguments()[0], argument);
    // Popping moves the item's reference to the caller, so the target stays alive while the
    // message is handled and is let go with the item.
    EXPECT_EQ(instance->getReferenceCount(), held + 1);
    item.reset();
    EXPECT_EQ(instance->getReferenceCount(), held);
    EXPECT_EQ(argument->getReferenceCount(), 1u);
}

TEST_F(KDListenerManagerTest, ClearReleasesQueuedTargetsAndArguments) {
    KDInstance* instance = KDInstance::create(cat);
    KDValue* argument = KDValue::create()->setString("x");
    bus->addListener(cat, "~onTap", onTap);
    bus->countMessageName("hello");
    const unsigned int held = instance->getReferenceCount();
    ASSERT_TRUE(bus->postMessage("~onTap", instance, {argument}));
    ASSERT_TRUE(bus->postMessage("~onStart", nullptr, {argument}));
    // One reference from its creation and one from each of the two queued messages. Clearing takes
    // the count back to 1.
    EXPECT_EQ(argument->getReferenceCount(), 3u);
    bus->clear();
    EXPECT_EQ(bus->queuedCount(), 0u);
    EXPECT_EQ(instance->getReferenceCount(), held);
    EXPECT_EQ(argument->getReferenceCount(), 1u);
    EXPECT_TRUE(bus->findListeners(cat, "~onTap").empty());
    EXPECT_TRUE(bus->getMessageNameCounts().empty());
}

TEST_F(KDListenerManagerTest, MessageNameCounts) {
    bus->countMessageName("go");
    bus->countMessageName("go");
    bus->uncountMessageName("go");
    EXPECT_EQ(bus->getMessageNameCounts().at("go"), 1u);
    bus->uncountMessageName("go");
    // The entry is removed when its count reaches zero, so the table lists only names in use.
    // Uncounting an unknown name neither creates an entry nor goes below zero.
    EXPECT_EQ(bus->getMessageNameCounts().count("go"), 0u);
    bus->uncountMessageName("never");
    EXPECT_EQ(bus->getMessageNameCounts().count("never"), 0u);
}

}  // namespace
