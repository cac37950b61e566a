/*
 * Checks how a variable's name and kind are packed into one text key and read back, and what
 * becomes of the name, kind, value and reference count when a variable is renamed, copied or
 * cloned. A case usually builds a variable with variableFromKey, changes or duplicates it, and
 * compares the parts through the getters. The fixture drains the autorelease pool after each case,
 * so objects left there by one case do not pile up for the next.
 */
#include "foundation/KDVariable.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

class KDVariableTest : public ::testing::Test {
protected:
    void TearDown() override { KDObject::drainAutoreleasePool(); }
};

TEST_F(KDVariableTest, KeysEncodeTheKind) {
    EXPECT_EQ(variableKey("score", KDVariable::INSTANCE), "$score");
    EXPECT_EQ(variableKey("score", KDVariable::LOCAL), "$_score");
    // A DIRECT variable has no key, and the empty text is in turn no variable key.
    EXPECT_EQ(variableKey("score", KDVariable::DIRECT), "");
    EXPECT_TRUE(isVariableKey("$"));
    EXPECT_FALSE(isVariableKey(""));
    EXPECT_FALSE(isLocalVariableKey("$"));
    EXPECT_TRUE(isLocalVariableKey("$_"));
    // The two characters count as a prefix only in the order "$_" and at the start.
    EXPECT_FALSE(isLocalVariableKey("_$"));
}

TEST_F(KDVariableTest, VariablesFromKeys) {
    struct Case { const char* key; const char* name; KDVariable::Kind kind; };
    // "$_count" also starts with "$", so the longer prefix has to win; otherwise the result would
    // be an instance variable named "_count". A bare prefix is valid and gives an empty name.
    for (const Case& c : {Case{"$_count", "count", KDVariable::LOCAL}, Case{"$count", "count", KDVariable::INSTANCE},
                          Case{"$", "", KDVariable::INSTANCE}, Case{"$_", "", KDVariable::LOCAL}}) {
        KDVariable* variable = variableFromKey(c.key);
        EXPECT_EQ(variable->getName(), c.name) << c.key;
        EXPECT_EQ(variable->getDisplayName(), c.name) << c.key;
        EXPECT_EQ(variable->getKind(), c.kind) << c.key;
        EXPECT_EQ(variable->getType(), KDValue::EMPTY) << c.key;
    }
    // An instance variable whose name begins with "_" reads back as a local.
    KDVariable* back = variableFromKey(variableKey("_x", KDVariable::INSTANCE));
    // "$" plus "_x" gives "$_x", the same text as the key of a local "x", so the kind is lost.
    EXPECT_EQ(back->getName(), "x");
    EXPECT_EQ(back->getKind(), KDVariable::LOCAL);
}

TEST_F(KDVariableTest, ArgumentVariables) {
    KDVariable* argument = makeArgumentVariable(2);
    EXPECT_EQ(argument->getName(), "Argument2");
    EXPECT_EQ(argument->getKind(), KDVariable::LOCAL);
    EXPECT_STREQ(argument->getClassName(), "KDVariable");
}

TEST_F(KDVariableTest, NamesKindAndPersistence) {
    KDVariable* variable = variableFromKey("$score");
    variable->setPersistent(true);
    variable->setDisplayName("Score");
    KDVariable* other = variableFromKey("$_other");
    EXPECT_TRUE(other->copyVariable(variable));
    EXPECT_EQ(other->getName(), "score");
    EXPECT_EQ(other->getDisplayName(), "Score");
    EXPECT_EQ(other->getKind(), KDVariable::INSTANCE);
    EXPECT_TRUE(other->isPersistent());
    // Null is refused with false, while copying a variable onto itself succeeds and must leave its
    // own fields intact.
    EXPECT_FALSE(other->copyVariable(nullptr));
    EXPECT_TRUE(variable->copyVariable(variable));
    EXPECT_EQ(variable->getDisplayName(), "Score");

    // Making it a local under a new name drops the persistent flag and replaces the display name
    // "Score" with the new name.
    EXPECT_TRUE(other->setName("lives", KDVariable::LOCAL));
    EXPECT_FALSE(other->isPersistent());
    EXPECT_EQ(other->getDisplayName(), "lives");
}

TEST_F(KDVariableTest, NameNumbersFollowTheName) {
    EXPECT_EQ(KDVariable::indexOfName("score"), KDVariable::indexOfName("score"));
    EXPECT_NE(KDVariable::indexOfName("score"), KDVariable::indexOfName("lives"));
    KDVariable* variable = variableFromKey("$score");
    EXPECT_EQ(variable->getNameIndex(), KDVariable::indexOfName("score"));
    // The number must follow each path that changes the name: setName, copyVariable and clone.
    variable->setName("lives", KDVariable::INSTANCE);
    EXPECT_EQ(variable->getNameIndex(), KDVariable::indexOfName("lives"));
    KDVariable* other = variableFromKey("$_other");
    other->copyVariable(variable);
    EXPECT_EQ(other->getNameIndex(), KDVariable::indexOfName("lives"));
    EXPECT_EQ(variable->clone()->getNameIndex(), KDVariable::indexOfName("lives"));
}

TEST_F(KDVariableTest, CloneCopiesTheReferenceNotTheTarget) {
    KDValue* target = KDValue::create()->setString("shared");
    KDVariable* variable = variableFromKey("$ref");
    ASSERT_TRUE(variable->setReference(target));
    KDVariable* copy = variable->clone();
    EXPECT_EQ(copy->getType(), KDValue::REFERENCE);
    EXPECT_EQ(copy->getTarget(), target);
    EXPECT_EQ(copy->getName(), "ref");
    EXPECT_EQ(copy->getKind(), KDVariable::INSTANCE);
    // One count from create() and one for each of the two variables that point at the target.
    EXPECT_EQ(target->getReferenceCount(), 3u);
}

TEST_F(KDVariableTest, CloneOfAListIsIndependentAndKeepsNoInputType) {
    KDVariable* variable = variableFromKey("$_list");
    variable->setJson(nlohmann::json::array({1, 2}));
    variable->setInputType(KDInputType::SELECT);
    KDVariable* copy = variable->clone();
    // Emptying the copy must not reach the original's [1, 2].
    copy->setJson(nlohmann::json::array());
    EXPECT_EQ(variable->getJson(), nlohmann::json::array({1, 2}));
    EXPECT_EQ(copy->getInputType(), KDInputType::TEXT);
}

TEST_F(KDVariableTest, VariablesHaveTheirOwnPool) {
    KDVariable* variable = KDVariable::getPooled();
    // The counts are read after getPooled(), since taking an object may itself change them. The
    // release must then add one here and nothing to the KDValue pool.
    size_t values = KDValue::pooledCount();
    size_t variables = KDVariable::pooledCount();
    variable->release();
    EXPECT_EQ(KDValue::pooledCount(), values);
    EXPECT_EQ(KDVariable::pooledCount(), variables + 1);
}

}  // namespace
