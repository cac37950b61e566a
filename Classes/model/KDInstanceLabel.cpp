// KDInstance: the label shown on the sprite and its entry through the on-screen keyboard.
#include <cmath>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "model/KDInstance.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"

namespace {

// The point size a label is drawn at: the stored size rounded, within the range the "labelFontSize"
// property accepts (a document may hold any number there).
int drawnFontSize(float size) {
    // Written as a negated comparison so that NaN also ends up as 1 instead of reaching lround.
    if (!(size >= 1.0f)) return 1;
    if (size >= 255.0f) return 255;
    return static_cast<int>(std::lround(size));
}

}  // namespace

// Brings the label node in line with the stored text, size and colour. An existing node is changed
// only where it differs; a missing one is built, even for an empty text unless removeIfEmpty is
// set.
void KDInstance::updateLabel(bool removeIfEmpty) {
    if (!m_sprite) return;
    float f = KDScaleFactors::fontScaleFactor();
    if (m_label.empty() && removeIfEmpty) {
        if (m_labelNode) m_labelNode->removeFromParentAndCleanup(true);
        m_labelNode = nullptr;
        return;
    }
    if (m_labelNode) {
        // Sizes are compared in points, after dividing the font scale out again. With a factor of
        // 1.5, size 15 is rendered at 23, and 23 / 1.5 rounds back to 15, so nothing is rebuilt.
        if (std::lround(m_labelNode->getRenderingFontSize() / f) != drawnFontSize(m_labelFontSize)) {
            float size = static_cast<float>(std::lround(f * drawnFontSize(m_labelFontSize)));
            if (m_labelNode->getLabelType() == engine::Label::LabelType::TTF) {
                engine::TTFConfig config = m_labelNode->getTTFConfig();
                config.fontSize = size;
                m_labelNode->setTTFConfig(config);
            } else {
                m_labelNode->setSystemFontSize(size);
            }
        }
        if (m_labelNode->getColor() != m_labelColor) m_labelNode->setColor(m_labelColor);
        if (m_labelNode->getString() != m_label) m_labelNode->setString(m_label);
        return;
    }
    m_labelNode = createSizedLabel(m_label, drawnFontSize(m_labelFontSize), engine::Size::ZERO,
                                   engine::TextHAlignment::LEFT, engine::TextVAlignment::TOP);
    if (!m_labelNode) return;
    m_labelNode->setColor(m_labelColor);
    const engine::Size& size = m_sprite->getContentSize();
    m_labelNode->setPosition(size.width / 2, size.height / 2);
    // The label inherits the sprite's scale, so unequal factors would distort its letters; the
    // inverse factors cancel that.
    if (m_scaleX != m_scaleY) m_labelNode->setScale((1 / m_scaleX) / f, (1 / m_scaleY) / f);
    m_sprite->addChild(m_labelNode);
}

void KDInstance::keyboardTextChanged(void*, engine::Label* target) {
    if (target) m_label = target->getString();
}

void KDInstance::keyboardDidHide(void*, engine::Label*) {
    if (!m_labelEntryCompletion) return;
    // The field is emptied before the call, so the completion can start another entry and a
    // repeated hide calls nothing.
    auto completion = std::move(m_labelEntryCompletion);
    m_labelEntryCompletion = nullptr;
    completion(m_label);
}
