// HomeProjectSelectorShared: the lists of the works other users shared on the server ("works", "featured",
// "favorites"). The server pages them, so each page is a request: the page arrows ask for the next or the
// previous page, "works" has a title and a nickname search box, "featured" a shuffle button that jumps to
// another page. A tapped work is downloaded, counted as viewed and opened; a remix is downloaded, counted on
// the server and copied into the own works. A remix's card leads to the work it was made from ("Find the
// original"), and the project menu to the other works of the author. Page, review set and search live in
// the project manager's query, so they outlive the list. Owned by the content layer it is added to; main
// thread only.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "home/HomeProjectSelector.h"

class KDInputBox;

class HomeProjectSelectorShared : public HomeProjectSelector {
public:
    static constexpr int FIND_AUTHOR_TAG = 1314;
    static constexpr int FIND_ORIGINAL_TAG = 1313;
    static constexpr float HEADER_HEIGHT = 50.0f;

    // Null when the grid cannot be made. Autoreleased.
    static HomeProjectSelectorShared* create(engine::Node* frameLayer, engine::Node* contentLayer,
                                             const engine::Size& size, const std::vector<std::string>& names);

    // The page a shuffle shows: another page drawn from 1 to `totalPages`; the current one while there is
    // no other page.
    static int32_t shufflePage(int32_t currentPage, int32_t totalPages, std::mt19937& engine);

    // The header's steps on the current query; each asks the server for the new page.
    void showNextPage();
    void showPreviousPage();
    void shuffle();
    void searchTitle(const std::string& title) override;
    void searchNickname(const std::string& nickname);
    // A new search query on "works" with the four values, shown in the boxes and loaded.
    void searchWorks(const std::string& title, const std::string& nickname, const std::string& reportToken,
                     const std::vector<int32_t>& projectIds);
    // The list of the search: filtered in place on "works", else the shared works tab of it.
    void showSearch(const std::string& nickname, const std::string& reportToken, const std::vector<int32_t>& ids);

    void finishLoading() override;
    float getFooterHeight() const override;
    void onResize(const engine::Size& size) override;
    engine::Node* createProjectCell(KDProjectRef* project) override;
    bool onProjectMenuItem(KDProjectRef* project, int tag) override;
    void openProject(KDProjectRef* project) override;
    void remixProject(KDProjectRef* project, const std::string& title) override;

    KDButton* previousButton = nullptr;
    KDButton* nextButton = nullptr;
    KDButton* shuffleButton = nullptr;
    KDInputBox* searchBox = nullptr;
    KDInputBox* nicknameBox = nullptr;

private:
    // A new search of the list by one field; a search by work ids or a report token is dropped.
    void searchBy(const char* key, const std::string& value);
    HomeProjectSelectorShared(engine::Node* frameLayer, engine::Node* contentLayer);
    ~HomeProjectSelectorShared() override;
    void buildHeader();
    KDInputBox* createSearchBox(const engine::Size& size, const std::string& placeholder);
    void showOriginalMenu(KDProjectRef* project);
    // The busy indicator closed, and unless stopped the function on a later main-thread turn.
    void afterDownload(const std::function<void()>& then);
};
