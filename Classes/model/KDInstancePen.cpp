// KDInstance: the pen: lines drawn as the instance moves, stamps, and the layer the drawing lies on.
#include <algorithm>
#include <cmath>

#include "engine/2d/DrawNode.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Color4F.h"
#include "engine/textures/Texture2D.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDValue.h"
#include "model/KDImage.h"
#include "model/KDInstance.h"
#include "model/KDPenGeometry.h"
#include "model/KDStage.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

std::vector<std::string> KDInstance::mediaFolders;

namespace {

constexpr int32_t kFrontPenZ = 2000000000;

}  // namespace

engine::Sprite* KDInstance::createSpriteOfImage(KDImage* image) {
    if (!image) return nullptr;
    engine::Texture2D* texture = image->createTexture();
    // Released before the texture is checked, so the caller's reference is used up on the failing
    // path too.
    image->release();
    if (!texture) return nullptr;
    engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
    texture->release();
    return sprite;
}

// Creates the node on first use, on the back pen layer. The retain keeps it alive while setPenZ
// and bringPenToFront move it between parents. Callers must expect null, as there may be no stage
// or layer.
engine::DrawNode* KDInstance::getPenNode() {
    if (m_penNode) return m_penNode;
    if (!m_stage) return nullptr;
    engine::Node* layer = m_stage->getBackPenLayer();
    if (!layer) return nullptr;
    m_penNode = engine::DrawNode::create(2);
    m_penNode->retain();
    m_penNode->setLocalZOrder(m_z);
    m_penNode->setContentSize(layer->getContentSize());
    layer->addChild(m_penNode);
    return m_penNode;
}

void KDInstance::drawPenLine(const engine::Vec2& from, const engine::Vec2& to) {
    engine::DrawNode* node = getPenNode();
    if (!node) return;
    const engine::Color4F color(m_penColor, float(m_penAlpha) / 255.0f);
    const float width = float(std::lround(m_penSize * KDScaleFactors::fontScaleFactor()));
    const engine::Vec2 a = from + m_penOffset, b = to + m_penOffset;
    // Widths up to 10 after scaling use the engine's plain line; wider ones are drawn as quads
    // with filled joins. With a font scale of 2, pen size 4 gives 8 and a line, pen size 6 gives
    // 12 and a quad.
    if (width <= 10) {
        node->setLineWidth(width);
        node->drawLine(a, b, color);
        return;
    }
    KDPenGeometry::Quad quad;
    // Without a quad nothing is recorded, so the next wide segment still joins the last one drawn.
    if (!KDPenGeometry::segmentQuad(a, b, m_penSize, quad)) return;
    const engine::Color4F clear(0, 0, 0, 0);
    node->drawPolygon(quad.data(), 4, color, 0, clear);
    // The first wide segment has no predecessor, and m_penLastQuad holds nothing usable until it
    // is stored below.
    if (m_penSegments > 0) {
        const KDPenGeometry::Quad last{m_penLastQuad[0], m_penLastQuad[1], m_penLastQuad[2], m_penLastQuad[3]};
        for (const KDPenGeometry::Triangle& triangle : KDPenGeometry::joinTriangles(last, quad, a, m_penSize)) {
            node->drawPolygon(triangle.data(), 3, color, 0, clear);
        }
    }
    for (size_t i = 0; i < 4; ++i) m_penLastQuad[i] = quad[i];
    ++m_penSegments;
}

// Moves through the "x" and "y" properties and reads the fields back, so the pen line ends where
// the instance actually came to stand, not at the requested point. An unchanged position draws
// nothing.
void KDInstance::moveTo(const engine::Vec2& p) {
    const engine::Vec2 old(m_x, m_y);
    setVariable("x", KDValue::create()->setNumber(false, p.x));
    setVariable("y", KDValue::create()->setNumber(false, p.y));
    const engine::Vec2 now(m_x, m_y);
    if (m_penDown && !(now == old)) drawPenLine(old, now);
}

void KDInstance::forward(float distance) {
    // Angle 0 moves along positive x and 90 along positive y: from (0, 0), distance 10 at 90
    // degrees ends at about (0, 10).
    const double a = double(m_angle) * M_PI / 180.0;
    moveTo(engine::Vec2(float(double(m_x) + std::cos(a) * distance), float(double(m_y) + std::sin(a) * distance)));
}

// The text is tried as a QR code, a barcode and a media file, in that order; only what matches
// none of them is written as text. A matched kind that yields no image stamps nothing.
void KDInstance::drawText(const std::string& text, const engine::Vec2& position, float scale) {
    const engine::Color4B color(m_penColor, m_penAlpha);
    const engine::Color4B transparent(0, 0, 0, 0);
    const int size = int(std::trunc(m_penFontSize));
    engine::Node* stamp = nullptr;
    if (text.rfind("@qrcode:", 0) == 0) {
        stamp = createSpriteOfImage(createQrCodeImage(text, size, color, transparent));
    } else if (isBarcodeRef(text)) {
        if (KDImage* image = createBarcodeImage(text, size, color, transparent)) {
            stamp = image->createSpriteWithText();
            image->release();
        }
    } else if (const std::string file = confinedMediaFile(text, KDInstance::mediaFolders); !file.empty()) {
        stamp = engine::Sprite::create(file);
    } else {
        // Stored alignments above 2 count as 2, which keeps the cast within the range used here.
        const auto alignment = engine::TextHAlignment(std::min<uint32_t>(m_penAlignment, 2));
        engine::Label* label =
            createSizedLabel(text, size, engine::Size::ZERO, alignment, engine::TextVAlignment::TOP);
        if (label) {
            label->setTextColor(color);
            const engine::Size& content = label->getContentSize();
            // The label carries a scale of its own, so it is wrapped in a node of its visible
            // size. The stamp's anchor and scale then act on the wrapper and leave the label's
            // scale intact. A 200 wide label at scale 0.5 gives a 100 wide wrapper with the label
            // centred at 50.
            const engine::Size shown(content.width * label->getScaleX(), content.height * label->getScaleY());
            label->setPosition(shown.width / 2, shown.height / 2);
            stamp = engine::Node::create();
            stamp->setContentSize(shown);
            stamp->addChild(label);
        }
    }
    if (!stamp) return;
    engine::DrawNode* node = getPenNode();
    if (!node) return;
    stamp->setAnchorPoint(m_penAnchor);
    // The rotation is taken once, so turning the instance later leaves the stamp as it is.
    stamp->setRotation(m_sprite ? m_sprite->getRotation() : 0);
    stamp->setPosition(position);
    stamp->setScale(scale);
    node->addChild(stamp);
}

void KDInstance::setPenZ(int z) {
    engine::DrawNode* node = getPenNode();
    if (!node) return;
    node->retain();
    node->removeFromParentAndCleanup(false);
    engine::Node* parent;
    // An order from 1 to 2000000000 puts the drawing among the sprite's siblings, a higher one on
    // the front layer and a lower one on the back layer. An in-range order without a placed sprite
    // also falls to the back layer, keeping the node's previous order.
    if (z >= 1 && z <= kFrontPenZ && m_sprite && m_sprite->getParent()) {
        node->setLocalZOrder(z);
        parent = m_sprite->getParent();
    } else if (z > kFrontPenZ) {
        node->setLocalZOrder(m_z);
        parent = m_stage->getFrontPenLayer();
    } else {
        if (z < 1) node->setLocalZOrder(m_z);
        parent = m_stage->getBackPenLayer();
    }
    if (parent) parent->addChild(node);
    node->release();
}

void KDInstance::bringPenToFront() {
    engine::DrawNode* node = getPenNode();
    if (!node) return;
    node->retain();
    node->removeFromParentAndCleanup(false);
    node->setLocalZOrder(m_z);
    if (engine::Node* front = m_stage->getFrontPenLayer()) front->addChild(node);
    node->release();
}

void KDInstance::clearPen() {
    if (!m_penNode) return;
    m_penNode->clear();
    // Stamps are child nodes, which clearing the drawn shapes does not remove.
    m_penNode->removeAllChildren();
    // Otherwise the next wide line would be joined to a quad that is no longer drawn.
    m_penSegments = 0;
    // While running, the node stays on the layer chosen for it.
    if (m_stage && m_stage->running) return;
    m_penNode->removeFromParentAndCleanup(true);
    m_penNode->release();
    m_penNode = nullptr;
}
