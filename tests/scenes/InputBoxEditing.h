// InputBoxEditing: what the settings screens' tests do to an input box as a child would: read its text and
// enter a text, after which the box runs its own check as it does when the keyboard closes.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "engine/2d/Label.h"
#include "ui/KDInputBox.h"

namespace testing_support {

inline std::string boxText(const KDInputBox* box) { return box ? box->textLabel->getString() : "(none)"; }

inline void enterText(KDInputBox* box, const std::string& value) {
    ASSERT_NE(box, nullptr);
    box->setText(value);
    box->keyboardDidHide(nullptr, box->textLabel);
}

}  // namespace testing_support
