// KDBlockPickerLayer: a column of block templates sorted into categories, with a column of category tabs
// beside it. The coding screen has two: the palette at the left of the code panel, whose templates are the
// current sprite's own definition blocks and are dragged into the block area by the editor, and, for a
// Teacher or a Developer, the show-blocks chooser, which works on clones of them and lets the teacher
// pick, reorder and apply the list a Student sees. Which templates appear follows the mode (the show
// list, the Teacher's table, every block for a Developer), the project's allowed ids and whether the
// sprite has sounds and poses. Owned by the program editor (a child of its code panel); main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/2d/Layer.h"
#include "engine/base/Vec2.h"
#include "model/KDBlock.h"
#include "ui/KDScrollingLayerDelegate.h"

namespace engine {
class LayerColor;
class Sprite;
class Touch;
namespace ui {
class Scale9Sprite;
}
}  // namespace engine
class KDButton;
class KDCharacter;
class KDScrollingLayer;

class KDBlockPickerLayer : public engine::Layer, public KDScrollingLayerDelegate {
public:
    static constexpr float kTabColumnWidth = 92;
    static constexpr int kTabTag = 1122;
    // Above this many candidates only the selected category is listed and the tab column shows.
    static constexpr size_t kCategoryThreshold = 20;

    // Autoreleased; null when init fails. `owner` is the node that keeps it (the editor).
    static KDBlockPickerLayer* create(engine::Node* owner, const engine::Size& size, bool chooser);
    using engine::Layer::init;
    bool init(engine::Node* owner, const engine::Size& size, bool chooser);

    // The project's allowed block ids: the texts of the array, in order (anything else clears them).
    void setAllowedIds(const nlohmann::json& ids);
    // The templates of the sprite (null: none): its definitions themselves, or clones of them.
    void setCharacter(KDCharacter* character, bool cloneTemplates);
    // The template of the definition id; an id without "@" is also looked up with one, and the template
    // found so takes the id as its call name.
    KDBlock* findTemplate(const std::string& definitionId);
    // Chooses the candidates for the mode and lays them out; with keepScroll the list stays where it was.
    void rebuild(bool keepScroll);
    void updateLayout();
    void setHeight(float height);
    // The tab column and the list together that wide (the tab column first); a negative width is ignored.
    void setVisibleWidth(float width);
    float getPaletteWidth() const;
    // The pull tab held at that width: the palette stays that wide (within the limits) until it is
    // pulled again, also across rebuilds.
    void pullToWidth(float width, float minimum, float maximum);
    // The width the pull tab may give: the request within [minimum, maximum] (the minimum wins when the
    // two cross).
    static float limitPullWidth(float requested, float minimum, float maximum);
    // The list's width while nothing was pulled: the palette's width less the shown tab column, wider
    // where a shown template with its margins needs more.
    float fittedListWidth() const;
    bool containsTouch(engine::Touch* touch) const;
    void setOverlayVisible(bool visible);
    // Moves the shown templates into one column, opening a slot at the touch (a gap of `gap`, or the
    // dragged template's height) and leaving the dragged template where it is.
    void arrange(KDBlock* dragged, engine::Touch* touch, float duration, float gap);
    void onTabTapped(KDButton* tab);
    KDButton* getOrCreateTab(KDBlock::Group group);
    // Category 8 shares the tab of category 9.
    static KDBlock::Group tabGroup(KDBlock::Group group) { return group == 8 ? 9 : group; }

    void onScrollingLayerResized(KDScrollingLayer* layer) override;
    bool onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchEnded(KDScrollingLayer* layer, engine::Touch* touch) override;

    bool isChooser() const { return okButton != nullptr; }
    KDScrollingLayer* getBlockList() const { return blockList; }
    KDScrollingLayer* getTabColumn() const { return tabColumn; }
    const std::vector<std::string>& getAllowedIds() const { return allowedIds; }
    KDButton* getTab(KDBlock::Group group) const;
    // The chooser: the template of the dragged block joins the list being edited before the first shown
    // entry below the touch (at the end when none); false when it has no template or is listed already.
    bool addToShowList(const KDBlock* dragged, engine::Touch* touch);
    // The OK and trash actions of the chooser.
    void applyChoice();
    void emptyChoice();

    engine::Node* owner = nullptr;
    KDBlock::Group selectedGroup = 1;
    int32_t mode = 0;   // 0 show list (Student palette, the chooser), 1 Teacher palette, 2 Developer palette
    std::function<void(KDBlock::Group)> onGroupSelected;
    std::function<void()> onApply;
    std::vector<KDBlock*> showList;
    std::vector<KDBlock*> shownBlocks;   // laid out and visible, top to bottom
    KDBlock::BlockSet candidates;
    bool modified = false;
    KDButton* okButton = nullptr;
    KDButton* trashButton = nullptr;

protected:
    KDBlockPickerLayer() = default;
    ~KDBlockPickerLayer() override;

private:
    void releaseTemplates();
    void setOkEnabled(bool enabled);
    void settleDraggedTemplate();
    void removeDraggedTemplate(KDBlock* dragged);

    KDScrollingLayer* tabColumn = nullptr;
    std::vector<KDButton*> tabs = std::vector<KDButton*>(12, nullptr);
    KDScrollingLayer* blockList = nullptr;
    engine::ui::Scale9Sprite* listBackground = nullptr;
    float width = 200;
    float widestTemplate = 0;   // the widest shown template, for the list's width
    float pulledWidth = -1;     // the width the pull tab left; negative while never pulled
    KDBlock::BlockSet templates;                     // retained
    std::map<std::string, KDBlock*> templatesById;   // the first template of each definition id
    std::vector<std::string> allowedIds;
    bool soundBlocksEnabled = false;
    bool poseBlocksEnabled = false;
    bool arranging = false;
    KDBlock* pressedTemplate = nullptr;
    KDBlock* draggedTemplate = nullptr;
    engine::Vec2 touchStartPoint;
    engine::Vec2 lastTouchPoint;
    int32_t maxZ = 0;
    bool overlayVisible = false;
    engine::LayerColor* deleteOverlay = nullptr;
    engine::Sprite* deleteIcon = nullptr;
};
