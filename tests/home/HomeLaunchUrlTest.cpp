// Every kind of launch URL with good and bad arguments: what it asks for, and what the log may show.
#include "home/HomeLaunchUrl.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Kind = HomeLaunchUrl::Kind;

// The lookup handed to HomeLaunchUrl as its idea of which lists exist. Names match exactly, so
// "nolist" is refused below even with an id that is good under "projects".
bool knownList(const std::string& name) {
    static const std::set<std::string> lists{"projects", "works", "course"};
    return lists.count(name) > 0;
}

// Rows sit in pairs on both sides of a limit, so moving a limit needs both rows changed. Under
// "course", 10000300 to 10000399 are lessons and 10000400 is an ordinary list project. Under
// "projects", 30000000 still belongs to the list and 30000001 is a shared work. 2147483647, the
// largest int32_t, is accepted, and one more is refused instead of wrapping round.
TEST(HomeLaunchUrl, ReadsEveryKindAndRefusesWhatItCannotDo) {
    struct Case { const char* text; Kind kind; const char* list; const char* argument; int32_t id; const char* path; };
    const Case cases[] = {
        // archives keep their absolute path
        {"file:///home/kid/a.makuvoproj", Kind::Archive, "", "", 0, "/home/kid/a.makuvoproj"},
        {"file:///home/kid/My Works/a.makuvoproj", Kind::Archive, "", "", 0, "/home/kid/My Works/a.makuvoproj"},
        {"file:///home/kid/a%00b.makuvoproj", Kind::Archive, "", "", 0, "/home/kid/a%00b.makuvoproj"},
        {"file:///a", Kind::Refused, "", "", 0, ""},
        // the device registration and the app space
        {"makuvo:///device_registration_code/123456", Kind::DeviceRegistration, "", "123456", 0, ""},
        {"makuvo:///device_registration_code/", Kind::Refused, "", "", 0, ""},
        {"makuvo:///space_app/school7", Kind::AppSpace, "", "school7", 0, ""},
        {"makuvo:///space_app/", Kind::Refused, "", "", 0, ""},
        // projects of a list, lessons, shared works by id and by token
        {"makuvo:///projects/20000001", Kind::ListProject, "projects", "20000001", 20000001, ""},
        {"makuvo:///projects/30000000", Kind::ListProject, "projects", "30000000", 30000000, ""},
        {"makuvo:///course/10000300", Kind::LessonProject, "course", "10000300", 10000300, ""},
        {"makuvo:///course/10000399", Kind::LessonProject, "course", "10000399", 10000399, ""},
        {"makuvo:///course/10000400", Kind::ListProject, "course", "10000400", 10000400, ""},
        {"makuvo:///projects/30000001", Kind::SharedWork, "projects", "30000001", 30000001, ""},
        {"makuvo:///works/2147483647", Kind::SharedWork, "works", "2147483647", 2147483647, ""},
        {"makuvo:///works/abc123", Kind::SharedWork, "works", "abc123", 0, ""},
        {"makuvo:///works/12a", Kind::SharedWork, "works", "12a", 0, ""},
        {"MAKUVO:///works/7x", Kind::SharedWork, "works", "7x", 0, ""},
        {"makuvo-debug:///works/7x", Kind::SharedWork, "works", "7x", 0, ""},
        {"makuvo-inhouse://host/works/7x/more", Kind::SharedWork, "works", "7x", 0, ""},
        // arguments that name nothing
        {"makuvo:///works/", Kind::Refused, "", "", 0, ""},
        {"makuvo:///works/0", Kind::Refused, "", "", 0, ""},
        {"makuvo:///works/-5", Kind::Refused, "", "", 0, ""},
        {"makuvo:///works/2147483648", Kind::Refused, "", "", 0, ""},
        {"makuvo:///works/99999999999999999999999", Kind::Refused, "", "", 0, ""},
        // lists outside the catalogue, shapes and schemes that are not ours
        {"makuvo:///nolist/20000001", Kind::Refused, "", "", 0, ""},
        {"makuvo:///nolist/abc", Kind::Refused, "", "", 0, ""},
        {"makuvo:///projects", Kind::Refused, "", "", 0, ""},
        {"makuvo://projects/20000001", Kind::Refused, "", "", 0, ""},
        {"https:///projects/20000001", Kind::Refused, "", "", 0, ""},
        {"C:\\dir\\a.makuvoproj", Kind::Refused, "", "", 0, ""},
        {"", Kind::Refused, "", "", 0, ""},
    };
    for (const Case& c : cases) {
        const HomeLaunchUrl launch(c.text, knownList);
        EXPECT_EQ(launch.kind, c.kind) << c.text;
        // A refused URL promises nothing but its kind, so the empty fields of those rows are
        // fillers and not expectations.
        if (launch.kind == Kind::Refused) continue;
        EXPECT_EQ(launch.list, c.list) << c.text;
        EXPECT_EQ(launch.argument, c.argument) << c.text;
        EXPECT_EQ(launch.projectId, c.id) << c.text;
        EXPECT_EQ(launch.path, c.path) << c.text;
    }
}

// Secrets are masked with one star per character: "123456" gives six and "school7" seven. The code
// is masked wherever it occurs, so its second copy in the query goes too. The token of a shared
// work stays readable.
TEST(HomeLaunchUrl, TheLogNeverShowsARegistrationCodeOrAnAppId) {
    struct Case { const char* text; const char* logged; };
    // The element type is spelled out as Case because the range-for has to deduce the type of the
    // braced list.
    for (const Case& c : {Case{"makuvo:///device_registration_code/123456?again=123456", "makuvo:///device_registration_code/******?again=******"},
                          Case{"makuvo:///space_app/school7", "makuvo:///space_app/*******"},
                          Case{"makuvo:///works/abc123", "makuvo:///works/abc123"}}) {
        EXPECT_EQ(HomeLaunchUrl(c.text, knownList).logText(), c.logged) << c.text;
    }
}

}  // namespace
