// HomeSelectorSample: the grid of the samples tab, in catalogue order: a card for every sample set, one
// for every special (collaboration) content while special content is allowed for the user, and one
// "School" card, at the place of the first school subject, that leads to the school tab (none in the
// partner edition). A tap on a content card opens its sample page, a long press its content menu. Made
// by the samples tab; owned by its content layer. Main thread only.
#pragma once
#include <string>
#include <vector>

#include "foundation/Settings.h"
#include "home/HomeSelector.h"

class KDButton;

class HomeSelectorSample : public HomeSelector {
public:
    struct Card {
        const Settings::Content* content;
        bool school;    // the card that opens the school tab
        bool special;
    };
    static std::vector<Card> entriesShown(const std::vector<Settings::Content>& catalogue, bool tieUpAllowed,
                                          bool partnerEdition);
    static HomeSelectorSample* create(engine::Node* frameLayer, engine::Node* contentLayer, const engine::Size& size);
    // The sample card (HomeContentCard::createSampleCard) named after the content.
    static KDButton* createCard(const std::string& name, const std::string& title, const std::string& iconFrame,
                                bool completed, bool special);

private:
    using HomeSelector::HomeSelector;
};
