// KDAssetTabs: what the pose editor scene and the sound editor scene share about the pages in their tab
// strips: running a step once the page's save has ended, and the checks before a new tab is made. Header
// only, for those two scenes; main thread only.
#pragma once
#include <functional>
#include <vector>

#include "ui/KDTabLayer.h"

namespace KDAssetTabs {

// Keeps `page` alive until the save it started ends, then runs `then`. The step is copied out of the
// callback before the page is let go, since letting go may delete the page and its callback with it.
template <class Page>
void afterSave(Page* page, std::function<void()> then) {
    page->retain();
    page->savedCallback = [page, then] {
        std::function<void()> next = then;
        page->release();
        next();
    };
}

// Asked by the strip's "+" before a new tab is made. A change on the selected page is saved first and the
// "+" is pressed again once that save ends; a tab that is still empty is reported instead. True when the
// new tab may be made now.
template <class Page, class IsEmpty, class ReportEmpty>
bool mayAddTab(KDTabLayer* strip, Page* selectedPage, IsEmpty isEmpty, ReportEmpty reportEmpty) {
    const std::vector<KDTabItem*> tabs = strip->items;
    for (KDTabItem* tab : tabs) {
        if (tab == strip->selectedItem && selectedPage && selectedPage->isModified() && selectedPage->save()) {
            afterSave(selectedPage, [strip] { strip->onAddButtonTapped(); });
            return false;
        }
        if (isEmpty(tab)) {
            reportEmpty();
            return false;
        }
    }
    return true;
}

}  // namespace KDAssetTabs
