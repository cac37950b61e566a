// KDUndoHistory: undo and redo of the coding screen on the current sprite's history of moves and value
// changes: the records handed out for new edits, their replay in either direction through the block
// area, and the Undo and Redo buttons' state. Owned by the editor's KDBlockArea; main thread only.
#pragma once

class KDButton;
class KDProgramEditor;
struct UndoRecord;

class KDUndoHistory {
public:
    explicit KDUndoHistory(KDProgramEditor& editor);

    // The buttons (children of the block area) replay the history from now on.
    void connect(KDButton* undo, KDButton* redo);
    KDButton* undoButton() const { return _undoButton; }
    KDButton* redoButton() const { return _redoButton; }

    // A new edit (the redo tail is dropped; the record comes cleared), or with redo the next record to
    // replay (null when nothing is left to redo).
    UndoRecord* pushUndoRecord(bool redo);
    // The record at the current sprite's undo position; null when there is none.
    UndoRecord* currentUndoRecord() const;
    // One undo (false) or redo (true) step.
    void replayUndoRecord(bool redo);
    // The last step undone, never to be redone (a definition's body dropped on the palette comes back).
    void undoForGood();
    void updateUndoButtons();
    // Whether any sprite's history holds a record (an edit made during this visit, even undone).
    bool hasUndoHistory() const;

private:
    KDProgramEditor& _editor;
    KDButton* _undoButton = nullptr;
    KDButton* _redoButton = nullptr;
};
