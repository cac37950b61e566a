// The contest entry form's reading of the server's status reply and its checks of the rows.
#include "home/HomeContestForm.h"

#include <gtest/gtest.h>

#include <string>

using Row = HomeContestForm::Row;

namespace {

TEST(HomeContestFormTest, AStatusReplyIsReadWithItsErrorDescriptionAndRowsKeptInRange) {
    struct Case {
        const char* reply;
        const char* error;
        bool canEntry;
        const char* grade;
        const char* division;
    };
    // A reply with an "error" text gives that text, even when a description is present. Without
    // one, the description must be a string: a missing one, a number, an array reply or an empty
    // reply all become "Server error". In good replies the grade is held to 1 to 6 and the
    // division to 0 to 1, so "9" becomes "6" and "-1" becomes "0". Missing values become "1" and
    // "0", plain numbers are read like strings, and a missing can_entry means entries are taken.
    for (const Case& c : {Case{R"({"error":"There is no contest."})", "There is no contest.", true, "", ""},
                          Case{R"({"error":"closed","description":"d"})", "closed", true, "", ""},
                          Case{R"({"can_entry":"1"})", "Server error", true, "", ""},
                          Case{R"({"description":7})", "Server error", true, "", ""},
                          Case{R"(["description"])", "Server error", true, "", ""},
                          Case{"", "Server error", true, "", ""},
                          Case{R"({"description":"d","can_entry":"0"})", "", false, "1", "0"},
                          Case{R"({"description":"d","can_entry":"1","grade":"9","division":"2"})", "", true, "6", "1"},
                          Case{R"({"description":"d","grade":"0","division":"-1"})", "", true, "1", "0"},
                          Case{R"({"description":"d","grade":3,"division":1})", "", true, "3", "1"}}) {
        SCOPED_TRACE(c.reply);
        const HomeContestForm::Status status = HomeContestForm::readStatus(c.reply);
        EXPECT_EQ(status.error, c.error);
        // An empty error marks a reply that was read. For the failed ones the remaining columns
        // are fillers and are not compared.
        if (*c.error) continue;
        EXPECT_EQ(status.canEntry, c.canEntry);
        EXPECT_EQ(status.values[HomeContestForm::GRADE], c.grade);
        EXPECT_EQ(status.values[HomeContestForm::DIVISION], c.division);
    }
    // Each text is different, so a value stored in the wrong row would show up.
    const HomeContestForm::Status stored = HomeContestForm::readStatus(
        R"({"description":"Robots","email":"a@b.jp","full_name":"Kid","responsible_name":"Mum","school":"North"})");
    EXPECT_EQ(stored.values[HomeContestForm::EMAIL], "a@b.jp");
    EXPECT_EQ(stored.values[HomeContestForm::FULL_NAME], "Kid");
    EXPECT_EQ(stored.values[HomeContestForm::RESPONSIBLE_NAME], "Mum");
    EXPECT_EQ(stored.values[HomeContestForm::SCHOOL], "North");
}

TEST(HomeContestFormTest, TheMessageLeavesRoomForTheRowsOnlyWhenTheContestTakesEntries) {
    HomeContestForm::Status status;
    status.description = "Robots";
    // A fresh status takes entries, so the description is followed by 14 line breaks, the space
    // for the rows. Once entries are closed only two remain.
    EXPECT_EQ(HomeContestForm::message(status), "Robots" + std::string(14, '\n'));
    status.canEntry = false;
    EXPECT_EQ(HomeContestForm::message(status), "Robots\n\n");
}

TEST(HomeContestFormTest, TheRowsAreCheckedInOrderAndTheEmailAsAWhole) {
    using Values = std::array<std::string, HomeContestForm::ROW_COUNT>;
    // School and grade are left empty because neither is required. The address uses a dot, a plus
    // and a hyphen before the @ and several parts after it, which must all be accepted.
    const Values good{"kid.one+a-b@mail.example.jp", "Kid", "Mum", "", "", "0"};
    // Null means that no problem was found.
    EXPECT_EQ(HomeContestForm::checkEntry(good), nullptr);
    struct Case { Row row; const char* value; const char* problem; };
    // Each case changes one row of the good entry, so the message can only come from that row. The
    // whole email has to match: a domain without a dot, a space inside or at the end, nothing
    // before the @ and a second @ are all refused.
    for (const Case& c : {Case{HomeContestForm::EMAIL, "", "Email is empty."},
                          Case{HomeContestForm::FULL_NAME, "", "Full name is empty."},
                          Case{HomeContestForm::RESPONSIBLE_NAME, "", "Responsible name is empty."},
                          Case{HomeContestForm::DIVISION, "", "Division is empty."},
                          Case{HomeContestForm::EMAIL, "kid@example", "Email is not valid."},
                          Case{HomeContestForm::EMAIL, "kid one@example.jp", "Email is not valid."},
                          Case{HomeContestForm::EMAIL, "kid@example.jp ", "Email is not valid."},
                          Case{HomeContestForm::EMAIL, "@example.jp", "Email is not valid."},
                          Case{HomeContestForm::EMAIL, "kid@@example.jp", "Email is not valid."},
                          Case{HomeContestForm::SCHOOL, "", nullptr},
                          Case{HomeContestForm::GRADE, "", nullptr}}) {
        SCOPED_TRACE(std::to_string(c.row) + " " + c.value);
        Values values = good;
        values[c.row] = c.value;
        const char* problem = HomeContestForm::checkEntry(values);
        // Null is turned into an empty string on both sides, so an accepted entry compares equal
        // to a case with no expected problem.
        EXPECT_STREQ(problem ? problem : "", c.problem ? c.problem : "");
    }
    // An empty email is told before an empty full name.
    EXPECT_STREQ(HomeContestForm::checkEntry(Values{"", "", "", "", "", ""}), "Email is empty.");
}

TEST(HomeContestFormTest, TheEntryRecordKeepsTheServersOrder) {
    const std::array<std::string, HomeContestForm::ROW_COUNT> values{"a@b.jp", "Kid", "Mum", "North", "4", "1"};
    // The form holds the responsible name third, but the record sends it fifth, after school and
    // grade. All six values differ, so swapping two of them fails the comparison.
    EXPECT_EQ(HomeContestForm::entryRecord(values),
              (std::vector<std::string>{"a@b.jp", "Kid", "North", "4", "Mum", "1"}));
}

}  // namespace
