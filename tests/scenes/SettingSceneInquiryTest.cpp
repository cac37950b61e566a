/*
 * Drives the settings menu's inquiry and classroom entries against a fake HTTP server and a
 * recorded program launcher, and checks the dialogs, the requests sent and the addresses handed to
 * xdg-open. Each scene test sets its server replies first, opens the menu, chooses an entry, and
 * steps frames until the dialog is there before pressing its buttons. The scene's primaryDialog,
 * busyDialog and alertDialog pointers tell which stage has been reached, and null means that
 * dialog is not up.
 */
#include <gtest/gtest.h>

#include "home/HomeScene.h"
#include "scenes/SettingFlowFixture.h"

using testing_support::FakeHttpServer;

namespace {

class SettingSceneInquiryTest : public SettingFlowFixture {
protected:
    // The addresses the stand-in opener was asked to open, in order.
    std::vector<std::string> opened() {
        std::vector<std::string> urls;
        for (const std::vector<std::string>& started : launcher.started()) {
            // Only a start of exactly xdg-open with one argument counts. The size is tested first,
            // so started[0] and started[1] are there to read.
            if (started.size() == 2 && started[0] == "xdg-open") urls.push_back(started[1]);
        }
        return urls;
    }
};

TEST_F(SettingSceneInquiryTest, TheMailSubjectCarriesTheTokenPercentEncoded) {
    struct Case {
        const char* address;
        const char* token;
        const char* url;
    };
    // The subject is "[inquiry:" plus the token plus "]", with the brackets and colon escaped too,
    // so ab12 gives %5Binquiry%3Aab12%5D. An unescaped & in the token would begin another mail
    // field. An address that already holds ? or #, text without an @, and an empty address all
    // give an empty URL.
    for (const Case& c : {Case{"support@kodara.example", "ab12", "mailto:support@kodara.example?subject=%5Binquiry%3Aab12%5D"},
                          Case{"support@kodara.example", "", "mailto:support@kodara.example?subject=%5Binquiry%3A%5D"},
                          Case{"support@kodara.example", "a b&c=d", "mailto:support@kodara.example?subject=%5Binquiry%3Aa%20b%26c%3Dd%5D"},
                          Case{"support@kodara.example?cc=all@kodara.example", "t", ""},
                          Case{"support@kodara.example#x", "t", ""},
                          Case{"no address", "t", ""},
                          Case{"", "t", ""}}) {
        EXPECT_EQ(SettingScene::inquiryMailUrl(c.address, c.token), c.url) << c.address << " " << c.token;
    }
    // The subject's word follows the interface language, and text outside ASCII is escaped byte by
    // byte from its UTF-8 form.
    useJapanese();
    EXPECT_EQ(SettingScene::inquiryMailUrl("support@kodara.example", "t1"),
              "mailto:support@kodara.example?subject=%5B%E3%81%8A%E3%81%A8%E3%81%84%E3%81%82%E3%82%8F%E3%81%9B%3At1%5D");
    // The check above is an EXPECT, so the language is set back to English even when it fails.
    setInterfaceLanguage(languageCodeEnglish);
}

TEST_F(SettingSceneInquiryTest, AnInquiryShowsTheTokenOnceFetchedAndTheMailerOpensWithIt) {
    user()->signedIn = true;
    api.setReply("GET", "/api/v1/users/inquiry_token", json(200, R"({"inquiry_token":"tok42"})"));
    SettingScene* scene = open();
    ASSERT_NE(scene, nullptr);
    // A fatal assertion inside a helper returns only from the helper. The wrapper ends the test as
    // well, before a missing dialog is used.
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::INQUIRY));
    ASSERT_TRUE(waitFor(scene->primaryDialog));
    EXPECT_EQ(scene->busyDialog, nullptr);
    EXPECT_EQ(titleOf(scene->primaryDialog), "Inquiry");
    EXPECT_NE(messageOf(scene->primaryDialog).find("Your inquiry token is tok42."), std::string::npos);
    EXPECT_NE(messageOf(scene->primaryDialog).find("support@kodara.example"), std::string::npos);
    EXPECT_NE(findButton(scene->primaryDialog, "Copy Token"), nullptr);
    ASSERT_NO_FATAL_FAILURE(press(scene->primaryDialog, "Launch Mailer"));
    EXPECT_EQ(scene->primaryDialog, nullptr);
    // back() on an empty vector is undefined, so this has to stop the test.
    ASSERT_FALSE(opened().empty());
    EXPECT_EQ(opened().back(), "mailto:support@kodara.example?subject=%5Binquiry%3Atok42%5D");
    std::vector<FakeHttpServer::Request> requests = api.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "") << "a signed-in user is named by the token";

    // The token is kept: the second inquiry asks nothing.
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::INQUIRY));
    ASSERT_TRUE(waitFor(scene->primaryDialog));
    EXPECT_NE(messageOf(scene->primaryDialog).find("tok42"), std::string::npos);
    // The dialog's text would look the same after a second fetch. The count staying at 1 shows
    // that the kept token was used.
    EXPECT_EQ(api.requests().size(), 1u);
}

TEST_F(SettingSceneInquiryTest, WithoutATokenTheDialogAsksToWriteAndTheUserWhoIsNotSignedInIsNamed) {
    // The space and the & make the encoding visible: in the query the space becomes + and the &
    // becomes %26, while the mail subject writes a space as %20.
    user()->setServerUserId("kd 7&x");
    // A failed fetch still leads to the dialog, with other text, no copy button and an empty token
    // in the subject.
    api.setReply("GET", "/api/v1/users/inquiry_token", json(500, "{}"));
    SettingScene* scene = open();
    ASSERT_NE(scene, nullptr);
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::INQUIRY));
    ASSERT_TRUE(waitFor(scene->primaryDialog));
    EXPECT_NE(messageOf(scene->primaryDialog).find("Please include your inquiry in the email, and send it to support@kodara.example."),
              std::string::npos);
    EXPECT_EQ(findButton(scene->primaryDialog, "Copy Token"), nullptr);
    ASSERT_NO_FATAL_FAILURE(press(scene->primaryDialog, "Launch Mailer"));
    ASSERT_FALSE(opened().empty());
    EXPECT_EQ(opened().back(), "mailto:support@kodara.example?subject=%5Binquiry%3A%5D");
    const std::vector<FakeHttpServer::Request> requests = api.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "username=kd+7%26x") << "the id is encoded into the query";

    // The failed fetch left no token to reuse, so this inquiry has nothing to show, and being
    // offline it sends no request either.
    online = false;
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::INQUIRY));
    ASSERT_TRUE(waitFor(scene->primaryDialog));
    EXPECT_EQ(findButton(scene->primaryDialog, "Copy Token"), nullptr) << "offline";
    EXPECT_EQ(api.requests().size(), 1u);
}

TEST_F(SettingSceneInquiryTest, TheClassroomQuestionComesAfterThreeSecondsAndYesSignsInAgainWithTheLink) {
    user()->signedIn = true;
    user()->nickname = "Kid";
    api.setReply("GET", "/api/v1/users/perishable_token", json(200, R"({"perishable_token":"p1"})"));
    api.setReply("POST", "/api/v1/users/sign_out", json(200, "{}"));
    api.setReply("POST", "/api/v1/users/sign_up", json(500, "{}"));
    SettingScene* scene = open();
    ASSERT_NE(scene, nullptr);
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::GOOGLE_CLASSROOM));
    EXPECT_NE(scene->busyDialog, nullptr);
    // At 60 frames a second three seconds are 180 frames: 170 fall short of it and the next 15
    // pass it.
    frames(170);
    EXPECT_EQ(scene->primaryDialog, nullptr) << "not before three seconds";
    frames(15);
    ASSERT_NE(scene->primaryDialog, nullptr);
    EXPECT_EQ(scene->busyDialog, nullptr);
    EXPECT_EQ(messageOf(scene->primaryDialog), "Were you able to link with Google Classroom on browser?");
    ASSERT_FALSE(opened().empty()) << "the linking page opened in the browser";
    EXPECT_EQ(opened().back(), "https://classroom.kodara.example/user_google_classroom_courses/p1/auth");
    ASSERT_NO_FATAL_FAILURE(press(scene->primaryDialog, "No"));
    EXPECT_EQ(scene->primaryDialog, nullptr);
    // The single request is the fetch of the perishable token, whose p1 went into the page's
    // address.
    EXPECT_EQ(api.requests().size(), 1u) << "No sends nothing";

    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::GOOGLE_CLASSROOM));
    frames(190);
    ASSERT_NO_FATAL_FAILURE(press(scene->primaryDialog, "Yes"));
    // The sign_up reply is still 500 here, so Yes ends in the alert and the settings scene keeps
    // running.
    ASSERT_TRUE(waitFor(scene->alertDialog));
    EXPECT_EQ(titleOf(scene->alertDialog), "Error");
    EXPECT_EQ(messageOf(scene->alertDialog), "Could not link with Google Classroom");
    EXPECT_EQ(running<SettingScene>(), scene);
    ASSERT_NO_FATAL_FAILURE(press(scene->alertDialog, "OK"));

    // Without this the loop at the end would also see the sign_up request of the failed round.
    api.clearRequests();
    api.setReply("POST", "/api/v1/users/sign_up", json(200, R"({"username":"kd9"})"));
    // Set again so that this round starts signed in like the earlier ones, whatever the failed
    // sign-in left behind.
    user()->signedIn = true;
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::GOOGLE_CLASSROOM));
    frames(190);
    ASSERT_NO_FATAL_FAILURE(press(scene->primaryDialog, "Yes"));
    ASSERT_TRUE(testing_support::stepFramesUntil([] { return running<HomeScene>() != nullptr; }));
    bool linked = false;
    for (const FakeHttpServer::Request& request : api.requests()) {
        // The link flag is expected as the JSON string "1", not a number. The result is assigned,
        // not accumulated, so the last sign_up request decides.
        if (request.path == "/api/v1/users/sign_up") linked = request.body.find("\"google_classroom\":\"1\"") != std::string::npos;
    }
    EXPECT_TRUE(linked) << "the sign-in asks for the classroom link";
}

}  // namespace
