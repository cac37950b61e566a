// Small builders for block trees in the model tests, a context that plays the current user, and a fixture
// that seeds the label sizes and frees every tree it kept.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDSizeCache.h"
#include "model/KDModelContext.h"

namespace model_test {

// The answers come from plain fields that a test may change at any time. The name sets are
// returned by reference, so the context has to outlive whoever reads them.
struct FakeContext : KDModelContext {
    bool hasUser() const override { return true; }
    KDUserLevel userLevel() const override { return level; }
    bool userFlag(const std::string& key) const override { return flags.count(key) > 0; }
    int32_t userLessonNo() const override { return lessonNo; }
    std::string userDirectory() const override { return directory; }
    const std::set<std::string>& drumNames() const override { return drums; }
    const std::set<std::string>& instrumentNames() const override { return instruments; }

    KDUserLevel level = KDUserLevel::Student;
    std::set<std::string> flags;
    int32_t lessonNo = 0;
    std::string directory;
    std::set<std::string> drums;
    std::set<std::string> instruments;
};

// Parts are appended in the order given and form the block's input row. The group is Motion
// whatever the type, so a test that cares about the group has to set it itself.
inline KDBlock* block(KDBlockType type, const std::string& definitionId = "",
                      std::initializer_list<KDBlock*> parts = {}) {
    KDBlock* made = KDBlock::create(type, static_cast<int32_t>(KDBlockGroup::Motion));
    made->setDefinitionId(definitionId);
    for (KDBlock* part : parts) made->appendInput(part);
    return made;
}

inline KDBlock* label(const std::string& text) {
    KDBlock* made = KDBlock::create(KDBlockType::LABEL, 0);
    made->text = text;
    return made;
}

inline KDBlock* slot(const std::string& text, const std::string& placeholder = "") {
    KDBlock* made = KDBlock::create(KDBlockType::VALUE, 0);
    KDValue* value = KDValue::create();
    value->setString(text);
    value->setPlaceholder(placeholder);
    made->setValue(value);
    return made;
}

inline KDBlock* variableBlock(const std::string& name) {
    KDBlock* made = KDBlock::create(KDBlockType::VARIABLE, static_cast<int32_t>(KDBlockGroup::Variable));
    KDVariable* variable = KDVariable::getPooled();
    // A pooled variable may still carry the state of an earlier use, so it is reset before it gets
    // its name.
    variable->reset();
    variable->setName(name, KDVariable::INSTANCE);
    variable->setDisplayName(name);
    made->setVariable(variable);
    // Gives back the reference taken from the pool, which leaves the block as the holder of the
    // variable.
    variable->release();
    return made;
}

// Links the blocks in list order by adding each one after the last: a, b, c becomes a, then b,
// then c. An empty list gives null.
inline KDBlock* chain(std::initializer_list<KDBlock*> blocks) {
    KDBlock* first = nullptr;
    KDBlock* last = nullptr;
    for (KDBlock* each : blocks) {
        if (!first) first = each;
        else last->insertAfter(each);
        last = each;
    }
    return first;
}

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        KDSizeCache::labels().clear();
        KDSizeCache::images().clear();
        // Known sizes for these texts keep layout results independent of fonts. The caches are
        // cleared first so that sizes from an earlier test cannot leak in.
        KDSizeCache::labels().seed("move", engine::Size(40, 16));
        KDSizeCache::labels().seed("1", engine::Size(7, 16));
        KDSizeCache::labels().seed("score", engine::Size(35, 16));
        KDModelContext::install(&context);
    }
    void TearDown() override {
        // The tree is taken apart before the reference from keep() is dropped, because that
        // release may destroy the top block. The pools are emptied after this, once the trees have
        // let go of their objects.
        for (KDBlock* top : kept) {
            top->releaseTree();
            top->release();
        }
        kept.clear();
        KDObject::drainAutoreleasePool();
        // Model objects release engine nodes (an instance's sprite) that the engine's pool may still hold;
        // no frame runs here to clear it.
        engine::AutoreleasePool::getInstance()->clear();
        // The installed context is a member of this fixture, so the pointer must be withdrawn
        // before the fixture is destroyed.
        KDModelContext::install(nullptr);
        KDSizeCache::labels().clear();
    }
    // Holds the tree until the test ends.
    KDBlock* keep(KDBlock* top) {
        top->retain();
        kept.push_back(top);
        return top;
    }

    FakeContext context;
    std::vector<KDBlock*> kept;
};

}  // namespace model_test
