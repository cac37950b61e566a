// The contest status request: its address (the barcode one encoded path segment, the work's id in the
// query), its reply handed back as it came, and the refusals that send nothing. Barcodes are counted in
// characters, here as in the submission and the withdrawal.
#include <gtest/gtest.h>

#include <string>

#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"
#include "WorksServerFixture.h"

using testing_support::FakeHttpServer;
using store_test::Outcome;
using Result = KDProjectManager::Result;

namespace {

class StoreContestTest : public store_test::WorksServerFixture {};

// Length is judged on decoded characters. A byte count would go wrong on both multi-byte cases: it
// would refuse the full-width barcode with its 39 bytes and accept the seven-character text with
// its 13.
TEST_F(StoreContestTest, ABarcodeIsThirteenCharactersNotBytes) {
    struct Case { const char* text; bool barcode; };
    for (const Case& c : {Case{"1234567890123", true}, Case{"123456789012", false}, Case{"12345678901234", false},
                          Case{"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94\xEF\xBC\x95\xEF\xBC\x96"
                               "\xEF\xBC\x97\xEF\xBC\x98\xEF\xBC\x99\xEF\xBC\x90\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93",
                               true},                                  // thirteen full-width digits, 39 bytes
                          Case{"\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84" "1", false},   // 13 bytes, 7 characters
                          Case{"", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KDStoreServerSide::isContestBarcode(c.text), c.barcode);
    }
}

TEST_F(StoreContestTest, TheStatusRequestNamesTheContestAndTheWorkAndHandsBackTheReply) {
    KDProjectRef* record = ownProject();
    api.setReply("GET", "/api/v1/contests/4900000000001", {200, {}, R"({"description":"Robots","can_entry":"1"})"});
    Outcome open;
    // The return value says that the request was started. The answer arrives later through the
    // callback, so the outcome is read after waitFor and not before.
    ASSERT_TRUE(manager->serverSide().checkContestStatus(record, "4900000000001", messageInto(open)));
    waitFor(open);
    EXPECT_EQ(open.result, KDProjectManager::Success);
    EXPECT_EQ(open.message, R"({"description":"Robots","can_entry":"1"})");
    ASSERT_EQ(api.requests().size(), 1u);
    EXPECT_EQ(api.requests()[0].method, "GET");
    // The id in the query is the record's own local id, 20000001, not the id of a shared copy.
    EXPECT_EQ(api.requests()[0].target, "/api/v1/contests/4900000000001?original_project_id=20000001");

    // A refusal of the server comes back with its body, for the caller to show its error.
    api.setReply("GET", "/api/v1/contests/4900000000009", {404, {}, R"({"error":"There is no contest."})"});
    Outcome missing;
    ASSERT_TRUE(manager->serverSide().checkContestStatus(record, "4900000000009", messageInto(missing)));
    waitFor(missing);
    // The raw JSON body is handed over even on failure. The remix and share calls differ: there
    // the message is the text taken out of the "error" field.
    EXPECT_EQ(missing.result, KDProjectManager::ServerError);
    EXPECT_EQ(missing.message, R"({"error":"There is no contest."})");
}

TEST_F(StoreContestTest, ATypedBarcodeTravelsAsOneEncodedPathSegmentInEveryContestRequest) {
    // Thirteen characters, among them a slash, a question mark and a full-width digit.
    const std::string barcode = "12/45?78901\xEF\xBC\x92" "3";
    // The first slash is the path separator, the rest is the barcode: "/" turns into %2F, "?" into
    // %3F and the three bytes of the full-width digit into %EF%BC%92. Left as they are, the slash
    // would split the segment and the question mark would start the query too early.
    const std::string encoded = "/12%2F45%3F78901%EF%BC%923";
    api.route("GET", "/api/v1/contests/.*", [](const FakeHttpServer::Request&) {
        return FakeHttpServer::Reply{200, {}, R"({"description":"d"})"};
    });
    // One POST pattern serves the submission and the withdrawal, because the cancel path also lies
    // below /contests/. The patterns are loose on purpose of the check: the exact addresses are
    // compared at the end.
    api.route("POST", "/api/v1/contests/.*", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{200, {}, "{}"}; });
    KDProjectRef* record = ownProject();
    Outcome status, submitted, cancelled;
    // Every call is waited for before the next one starts, so the three recorded requests stand in
    // the order status, submission, withdrawal.
    ASSERT_TRUE(manager->serverSide().checkContestStatus(record, barcode, messageInto(status)));
    waitFor(status);
    KDStoreServerSide::ContestEntry entrant;
    entrant.email = "kid@example.com";
    entrant.fullName = "Kid";
    ASSERT_TRUE(manager->serverSide().submitContest(record, barcode, entrant, messageInto(submitted)));
    waitFor(submitted);
    ASSERT_TRUE(manager->serverSide().cancelContest(record, barcode, messageInto(cancelled)));
    waitFor(cancelled);
    ASSERT_EQ(api.requests().size(), 3u);
    // target is the address as it was sent, still encoded. The decoded path could not show whether
    // the slash travelled as %2F.
    EXPECT_EQ(api.requests()[0].target, "/api/v1/contests" + encoded + "?original_project_id=20000001");
    EXPECT_EQ(api.requests()[1].target, "/api/v1/contests" + encoded);
    EXPECT_EQ(api.requests()[2].target, "/api/v1/contests/cancel" + encoded);
    EXPECT_EQ(submitted.result, KDProjectManager::Success);
    EXPECT_EQ(cancelled.result, KDProjectManager::Success);
}

TEST_F(StoreContestTest, AStatusCheckThatCannotBeAskedAnswersAtOnceAndSendsNothing) {
    KDProjectRef* record = ownProject();
    struct Case { const char* barcode; bool signedIn; bool sharing; Result result; const char* message; };
    // The first two cases have a valid barcode and fail on permission alone; the third has the
    // permission and fails on its twelve characters.
    for (const Case& c : {Case{"1234567890123", false, true, KDProjectManager::NotSignedIn, ""},
                          Case{"1234567890123", true, false, KDProjectManager::NotSignedIn, ""},
                          Case{"123456789012", true, true, KDProjectManager::InvalidParameters, "Barcode is required."}}) {
        SCOPED_TRACE(c.barcode + std::string(c.signedIn ? " in" : " out") + (c.sharing ? " sharing" : ""));
        user->signedIn = c.signedIn;
        user->allowSharing = c.sharing;
        Outcome outcome;
        // No waitFor follows, so the single call counted below must have happened before
        // checkContestStatus returned. A caller therefore gets both the false and the callback.
        EXPECT_FALSE(manager->serverSide().checkContestStatus(record, c.barcode, messageInto(outcome)));
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.message, c.message);
    }
    // The requests are not cleared between the cases, so one look covers the three of them.
    EXPECT_TRUE(api.requests().empty());
}

}  // namespace
