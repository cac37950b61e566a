// One pending completion per operation: replaced calls are canceled, late finishes reach only their call.
#include "store/KDCompletion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(KDCompletion, ANewCallCancelsThePendingOneAndAnOlderFinishLeavesTheNewerCallerAlone) {
    std::vector<std::string> heard;
    KDCompletion<int, const std::string&> completion;
    // The arguments after the new completion are for the one being replaced. Nothing is pending
    // yet, so 1 and "" reach nobody.
    const uint64_t first = completion.replace([&heard](int r, const std::string& t) { heard.push_back("first " + std::to_string(r) + t); },
                                              1, "");
    // Here the first completion is pending and is called with 1 and " canceled" inside replace,
    // which gives "first 1 canceled" before any finish arrives.
    const uint64_t second = completion.replace([&heard](int r, const std::string& t) { heard.push_back("second " + std::to_string(r) + t); },
                                               1, " canceled");
    EXPECT_NE(first, second);
    EXPECT_EQ(heard, (std::vector<std::string>{"first 1 canceled"}));

    // A finish carrying an older generation returns false and must leave the pending call in place
    // for its own finish.
    EXPECT_FALSE(completion.completeCall(first, 0, " late"));
    EXPECT_TRUE(completion.isPending());
    EXPECT_TRUE(completion.completeCall(second, 0, " done"));
    EXPECT_FALSE(completion.completeCall(second, 0, " twice"));
    EXPECT_EQ(heard, (std::vector<std::string>{"first 1 canceled", "second 0 done"}));
}

TEST(KDCompletion, ACompletionThatStartsTheOperationAgainKeepsTheNewCall) {
    KDCompletion<int> completion;
    int inner = -1;
    // The outer completion stores a new one while it runs. The slot therefore has to be emptied
    // before the call; emptying it afterwards would lose the inner completion.
    completion.store([&](int) { completion.store([&inner](int r) { inner = r; }); });
    EXPECT_TRUE(completion.complete(0));
    EXPECT_TRUE(completion.isPending());
    EXPECT_TRUE(completion.complete(5));
    EXPECT_EQ(inner, 5);

    // An empty completion is a call all the same: its generation is the latest, nothing is called.
    const uint64_t silent = completion.store(nullptr);
    EXPECT_EQ(completion.generation(), silent);
    EXPECT_FALSE(completion.complete(1));
}

TEST(KDCompletion, TakingOutHandsOverOnlyTheLatestCallsCompletionUncalled) {
    KDCompletion<int> completion;
    int heard = -1;
    const uint64_t older = completion.store([&heard](int r) { heard = r; });
    const uint64_t newer = completion.replace([&heard](int r) { heard = 10 + r; }, 1);
    // The replaced completion was called with the 1 given to replace.
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(completion.take(older)) << "a replaced call takes nothing out";
    EXPECT_TRUE(completion.isPending());
    auto taken = completion.take(newer);
    ASSERT_TRUE(taken);
    EXPECT_FALSE(completion.isPending());
    EXPECT_FALSE(completion.take(newer)) << "once taken it is gone";
    // Taking out called nothing, so heard was still 1; the caller now runs the completion itself
    // and gets 10 + 2 = 12.
    taken(2);
    EXPECT_EQ(heard, 12);
}
