// ui::EditBoxDelegate: what the owner of an EditBox is told, in this order over one edit: editing
// began; the text changed (after every typed, committed or deleted text; composition in progress
// does not count); editing ended; return (after editing ended, whether by the Return key, a touch
// outside the field or Escape). Each default does nothing.
#pragma once
#include <string>

namespace engine {
namespace ui {

class EditBox;

class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox*) {}
    virtual void editBoxEditingDidEnd(EditBox*) {}
    virtual void editBoxTextChanged(EditBox*, const std::string&) {}
    virtual void editBoxReturn(EditBox*) {}
};

}  // namespace ui
}  // namespace engine
