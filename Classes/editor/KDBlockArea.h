// KDBlockArea: the block area of the coding screen, where the current sprite's programs stand: what a
// touch on it or on the palette's list does (pick a chain up, drag it with a preview of where it would
// snap, shake it apart, drop it, delete it left of the area, tap a program to run it, pull a template
// out of the palette, drop one on the teacher's chooser, widen the palette with its pull tab), the "+"
// parts and the delete badges of parts, the long press and its menus, the area's content bounds, grid
// lines and scroll arrows, and its undo history. Program blocks live in the area's container; a
// dragged chain lives in the drag layer, whose scale follows the container's zoom; touch points are in
// drag-layer coordinates. Owned by KDProgramEditor; main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/base/Vec2.h"
#include "ui/KDScrollingLayerDelegate.h"

namespace engine {
class Node;
class Touch;
}
class KDBlock;
class KDProgramEditor;
class KDProgramMenu;
class KDScrollingLayer;
class KDShakeDetector;
class KDUndoHistory;

class KDBlockArea : public KDScrollingLayerDelegate {
public:
    explicit KDBlockArea(KDProgramEditor& editor);
    ~KDBlockArea() override;
    KDBlockArea(const KDBlockArea&) = delete;
    KDBlockArea& operator=(const KDBlockArea&) = delete;

    // The area (a child of the code panel) and the drag layer above it; the area's touches come here.
    void attach(KDScrollingLayer* area, engine::Node* dragLayer);
    KDScrollingLayer* layer() const { return _blockArea; }
    engine::Node* dragLayer() const { return _dragLayer; }
    KDUndoHistory& undo() const { return *_undo; }
    KDProgramMenu& programMenu() const { return *_programMenu; }

    // The delegate of the block area and of the palette's list.
    void onScrollingLayerScrolled(KDScrollingLayer* layer) override;
    bool onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerExtraTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) override;
    // Also called with a null touch: the last touch point again.
    bool onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchEnded(KDScrollingLayer* layer, engine::Touch* touch) override;
    // The palette's list changed its size (the palette narrowed, hid or came back): the area follows.
    void onScrollingLayerResized(KDScrollingLayer* layer) override;

    // Takes the chain from `first` (to `last` when given, else to its end) out of its program into the
    // drag layer as the dragged chain and records where it came from: in a new undo record, or (with a
    // last block, as undo replays it) in the current one. A reporter leaves `replacement`, else a copy of
    // its covered input, else the definition's default part in its slot.
    bool pickUpBlocks(KDBlock* first, KDBlock* last, KDBlock* replacement);
    // Inserts a placeholder copy of the dragged chain at the attach point; the dragged views move to it.
    void previewAttach(KDBlock* target, int32_t place);
    // Puts the dragged chain back where its preview stood (the chain keeps being dragged).
    void takeBackPreview();
    // Commits the drop: the dropped block when it stays free, else the top of the program it joined;
    // null only for null.
    KDBlock* dropDraggedBlock(KDBlock* dragged);
    // Deletes the dragged chain when the point lies left of the block area (a free argument reporter
    // anywhere); a definition's body comes back at the next frame instead.
    bool deleteIfOverPalette(const engine::Vec2& worldPoint);
    // Lets go of the touched, dragged and preview blocks without placing them.
    void releaseDragState();
    // The touch points of a drag start at the point (drag-layer coordinates).
    void holdAt(const engine::Vec2& point);

    KDBlock* draggedBlock() const { return _draggedBlock; }
    void setDraggedBlock(KDBlock* block);   // retained
    KDBlock* touchedValueBlock() const { return _touchedValueBlock; }
    void setTouchedValueBlock(KDBlock* block);   // retained
    KDBlock* previewChain() const { return _previewChain; }
    KDBlock* attachTarget() const { return _attachTarget; }
    // Whether the touch may still end as a tap (it has not moved far).
    bool isTapCandidate() const { return _tapCandidate; }
    // Nothing is held: no chain dragged and no value part touched.
    bool isIdle() const { return !_draggedBlock && !_touchedValueBlock; }

    // Once a frame while a touch is held: a template of an own block held for a second opens its menu,
    // a program held still for a second its program menu; the shake's frames count on.
    void advanceLongPress();
    // The dragged chain lets go of the blocks it carries (its followers, else its else chain, else its
    // children), which stay in the block area as a program of their own; false when it carries none.
    bool shakeLoose();
    // Whether the palette's pull tab is held.
    bool isPullTabHeld() const { return _pullTabHeld; }
    // The pull tab's limits: the palette never covers less than the asset tab bar nor leaves the block
    // area narrower than its minimum.
    float pullTabMinimumWidth() const;
    float pullTabMaximumWidth() const;
    // The touch no longer counts towards a long press (a badge took it).
    void cancelLongPress() { _touchFrameCount = 0; }

    // A tap on a "+" part: an empty value part with a delete badge joins its group of parts.
    void addPartAfterPlus(KDBlock* plus);
    // A delete badge's block shown in the block area: the part leaves its row and the program is laid
    // out again.
    void deleteBlockFromBadge(KDBlock* block);

    // The grid lines (shown with a grid size) in the area's container and the scroll arrows.
    void createGridLines(bool visible);
    void createScrollArrows();
    void updateBlockAreaBounds();
    void updateScrollArrows();
    bool isGridVisible() const;
    // The grid lines and the background swapped between the light and the dark look.
    void toggleEditorColor();

    // A touch on the palette's list: a template pulled sideways out of it becomes a copy dragged to the
    // block area; a New template opens the definition dialog.
    bool onPaletteTouchBegan(engine::Touch* touch);
    bool onPaletteTouchMoved(engine::Touch* touch);

private:
    // A drop of the dragged copy on the teacher's chooser: its template joins the chooser's list.
    void dropOnChooser(engine::Touch* touch);
    engine::Vec2 dragToArea(const engine::Vec2& point) const;
    engine::Vec2 areaToDrag(const engine::Vec2& point) const;

    KDProgramEditor& _editor;
    std::unique_ptr<KDUndoHistory> _undo;
    std::unique_ptr<KDShakeDetector> _shake;
    std::unique_ptr<KDProgramMenu> _programMenu;
    KDScrollingLayer* _blockArea = nullptr;   // the current sprite's programs, in its container
    engine::Node* _dragLayer = nullptr;       // above the block area; the dragged chain
    engine::Vec2 _touchStartPoint;
    engine::Vec2 _lastTouchPoint;
    engine::Vec2 _touchMaxPoint;
    engine::Vec2 _touchMinPoint;
    bool _tapCandidate = false;
    int32_t _touchFrameCount = 0;
    KDBlock* _touchedValueBlock = nullptr;    // retained
    KDBlock* _draggedBlock = nullptr;         // retained
    KDBlock* _attachTarget = nullptr;
    int32_t _attachPlace = 0;
    KDBlock* _connectSoundTarget = nullptr;
    KDBlock* _previewChain = nullptr;         // retained
    KDBlock* _previewLast = nullptr;
    KDBlock* _coveredSlot = nullptr;          // retained
    engine::Vec2 _previewPoint;
    bool _pullTabHeld = false;
    engine::Vec2 _blockBoundsMin;
    engine::Vec2 _blockBoundsMax;
};
