// HomeContestForm: the entry form of a contest. It reads the server's status reply of a contest (its
// description, whether it takes entries, the entrant's details kept from an earlier entry), lays the six
// rows of the entry (email, full name, responsible name, school, grade, division) under the description
// of a dialog the caller opened, lets grade and division be chosen from a list, and checks the rows
// before the entry is sent. Made by HomeProjectSelector for its form dialog; the dialog owns it (it lives
// until the dialog closes). Main thread only.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Label;
class Node;
}
class KDDialogBox;
class KDInputBox;
class KDScrollingLayer;

class HomeContestForm {
public:
    // The rows, top to bottom; also the order of their values in `values`.
    enum Row { EMAIL, FULL_NAME, RESPONSIBLE_NAME, SCHOOL, GRADE, DIVISION, ROW_COUNT };
    // What a status reply says. `error` is the text to show when the contest cannot be entered or
    // looked at (the reply's "error", else "Server error" for a reply without a description); empty
    // otherwise.
    struct Status {
        std::string error;
        std::string description;
        bool canEntry = true;
        std::array<std::string, ROW_COUNT> values;   // grade 1..6 and division 0..1 as decimal texts
    };

    // The reply body read; every scalar may arrive as text or as a number.
    static Status readStatus(const std::string& replyBody);
    // The form's message: the description, two line breaks, and room for the rows when entry is open.
    static std::string message(const Status& status);
    // The message id of the first row check that fails, in the order email, full name, responsible
    // name, division, email form; null when the entry may be sent. School and grade may hold anything.
    static const char* checkEntry(const std::array<std::string, ROW_COUNT>& values);
    // Whether the whole text is an address of the form name@host.domain.
    static bool isValidEmail(const std::string& email);
    // The division names, by index (message ids).
    static const char* divisionName(int index);
    // The server's entry record from the rows: email, full_name, school, grade, responsible_name,
    // division (its index).
    static std::vector<std::string> entryRecord(const std::array<std::string, ROW_COUNT>& values);

    // Lays the rows and the note under the message of the open form dialog (in the scrolling message or
    // beside the message label), filled from the status. `onNote` runs when the note about the contest's
    // terms is tapped. Null when the dialog has no message to lay them under.
    static std::shared_ptr<HomeContestForm> addRows(KDDialogBox* dialog, KDScrollingLayer* messageScroller,
                                                    engine::Node* frameLayer, const Status& status,
                                                    std::function<void()> onNote);

    // The rows' values as they stand (the division as its index).
    std::array<std::string, ROW_COUNT> values() const;

private:
    HomeContestForm() = default;
    KDInputBox* addRow(engine::Node* parent, Row row, const engine::Label* message, float top, const std::string& value);
    void choose(Row row, KDInputBox* box);

    KDDialogBox* dialog = nullptr;
    engine::Node* frameLayer = nullptr;
    std::array<KDInputBox*, ROW_COUNT> boxes{};
    std::string division = "0";
};
