// KDSoundEditor: the waveform's levels (cached or decoded on a worker), its drawing, the trim markers
// and the playhead.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "asseteditors/KDSoundEditor.h"
#include "asseteditors/KDWaveformReader.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "engine/events/Touch.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "model/KDSound.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"

using engine::Node;
using engine::Vec2;

namespace {

constexpr float kStartMarkerY = -80.0f;

}  // namespace

// Builds one marker as a node of fixed size, so that hit tests and time calculations do not depend
// on the picture; without the picture the marker still works.
engine::Node* KDSoundEditor::createTrimMarker(bool isStart) {
    Node* marker = Node::create();
    marker->setContentSize(engine::Size(kMarkerWidth, 80));
    if (engine::Sprite* tab = createSprite("program_pull_tab.png")) {
        const float w = tab->getContentSize().width;
        // Scales the tab to the marker's width; the check on w avoids dividing by zero for an
        // empty texture.
        if (w > 0) tab->setScale(kMarkerWidth / w);
        tab->setPosition(isStart ? 9 : 12, 40);
        if (!isStart) tab->setFlippedX(true);
        marker->addChild(tab);
    }
    return marker;
}

void KDSoundEditor::resetSamples() {
    samples.clear();
    // The limits start reversed, so largest > smallest is false and drawWaveform() draws just the
    // centre line.
    minLevel = FLT_MAX;
    maxLevel = -FLT_MAX;
    decoded = false;
}

// Starts reading the levels for the waveform. A missing file or a reader that does not start
// leaves an empty list and the bare centre line; otherwise the levels arrive later in the
// callback. The paths that draw also close the busy display, since drawWaveform() does that first.
void KDSoundEditor::readSamples(const std::string& path) {
    if (!KDFileUtils::isFileExist(path)) {
        resetSamples();
        drawWaveform(nullptr, 0, 0, 0);
        return;
    }
    if (!showBusy(translate("Loading"))) return;
    KDWaveformReader::Request request;
    request.path = path;
    request.voicePath = sound->getVoicePath();
    request.resourcePath = sound->getResourcePath();
    request.jsonPath = sound->getJsonPath();
    request.width = static_cast<int>(waveformArea ? waveformArea->getContentSize().width : kWaveformWidth);
    const bool started = KDWaveformReader::start(request, aliveToken, [this](const KDWaveformReader::Result& result) {
        const KDVoiceJson& levels = result.levels;
        // Cached levels are taken over as stored, including their decoded flag, and are not
        // written back. Freshly read ones go through onReadSamples(), which marks them decoded and
        // may write the cache.
        if (result.fromCache) {
            samples = levels.samples;
            minLevel = levels.smallest;
            maxLevel = levels.largest;
            decoded = levels.decoded;
            drawWaveform(samples.data(), samples.size(), minLevel, maxLevel);
        } else {
            onReadSamples(levels.samples.data(), static_cast<int>(levels.samples.size()), levels.smallest,
                          levels.largest);
        }
    });
    if (!started) {
        resetSamples();
        drawWaveform(nullptr, 0, 0, 0);
    }
}

void KDSoundEditor::onReadSamples(const float* levels, int count, float smallest, float largest) {
    // A null pointer or a count of zero or less adds 0 to the pointer, which gives an empty range
    // and so clears the samples.
    samples.assign(levels, levels + (levels != nullptr && count > 0 ? count : 0));
    maxLevel = largest;
    minLevel = smallest;
    decoded = true;
    // With unsaved changes the cache is left alone here; onTrimComplete() writes it as part of the
    // save.
    if (!modified) saveJson();
    drawWaveform(samples.data(), samples.size(), minLevel, maxLevel);
}

// Draws the levels as bars mirrored about the centre line. The busy display is closed before the
// check for the draw node, so it goes away even when there is nothing to draw on.
void KDSoundEditor::drawWaveform(const float* levels, size_t count, float smallest, float largest) {
    hideBusy();
    if (!waveformDraw) return;
    waveformDraw->clear();
    const float width = waveformArea->getContentSize().width;
    const float height = waveformArea->getContentSize().height;
    const engine::Color4F colour(engine::Color4B(2, 185, 135, 255));
    waveformDraw->drawSegment(Vec2(0, height / 2), Vec2(width - 1, height / 2), 1, colour);
    // No levels, or all equal: only the centre line.
    if (levels == nullptr || count == 0 || !(largest > smallest) || !std::isfinite(largest - smallest)) return;
    const float step = width / static_cast<float>(count);
    // The factor 0.5 makes the largest level reach half the height, as each bar grows both up and
    // down. With height 100 and levels from 0 to 1 the scale is 50; a level of 0.5 gives h = 25
    // and a bar from 25 to 75.
    const float scale = height / (largest - smallest) * 0.5f;
    const size_t bars = std::min(static_cast<size_t>(width), count);
    for (size_t i = 0; i < bars; ++i) {
        const float h = (levels[i] - smallest) * scale;
        // Written as a negated comparison so that a NaN level is skipped too, along with bars
        // under one unit, which the centre line stands for.
        if (!(h >= 1)) continue;
        const float hh = std::min(height / 2, h);
        const Vec2 corners[4] = {Vec2(i * step, height / 2 - hh), Vec2((i + 1) * step, height / 2 - hh),
                                 Vec2((i + 1) * step, height / 2 + hh), Vec2(i * step, height / 2 + hh)};
        waveformDraw->drawPolygon(corners, 4, colour, 0, colour);
    }
}

float KDSoundEditor::getStartTime() const {
    return startMarker ? duration * startMarker->getPositionX() / kWaveformWidth : 0.0f;
}

// Reads the right edge of the end marker, the counterpart of setEndTime(). Without a marker the
// whole duration counts.
float KDSoundEditor::getEndTime() const {
    return endMarker ? duration * (endMarker->getPositionX() + kMarkerWidth) / kWaveformWidth : duration;
}

void KDSoundEditor::setStartTime(float seconds) {
    // Times out of range go to the left edge. A duration of 0 fails the test as well, since no
    // value is both above 0 and at most 0, so the division is never reached with it.
    const float x = seconds > 0 && seconds <= duration ? kWaveformWidth * seconds / duration : 0.0f;
    if (startMarker) startMarker->setPosition(x, kStartMarkerY);
    updateTrimShades();
}

void KDSoundEditor::setEndTime(float seconds) {
    // Zero, a negative time such as the -1 of an untrimmed sound, and anything from the duration
    // upwards all mean the right edge. In a 10 second sound, 7.5 puts the marker's right edge at
    // three quarters of the width.
    const float end = seconds > 0 && seconds < duration ? kWaveformWidth * seconds / duration : kWaveformWidth;
    if (endMarker) endMarker->setPosition(end - kMarkerWidth, -kWaveformHeight);
    updateTrimShades();
}

// Ties the shades to the edges that count for the trim: the start marker's left and the end
// marker's right. Must follow each marker move, or the shading no longer matches the times.
void KDSoundEditor::updateTrimShades() {
    if (startShade && startMarker) startShade->setPosition(startMarker->getPositionX() - kWaveformWidth, -kWaveformHeight);
    if (endShade && endMarker) endShade->setPosition(endMarker->getPositionX() + kMarkerWidth, -kWaveformHeight);
}

// Moves the playhead, creating it on first use, and returns true once it has reached the end of
// the trimmed range. With no duration it rests at the left edge and the answer is false.
bool KDSoundEditor::setPlaybackPosition(float seconds) {
    if (!waveformArea) return false;
    if (!playhead) {
        playhead = engine::Sprite::create();
        playhead->setTextureRect(engine::Rect(0, 0, 2, kWaveformHeight - 1));
        playhead->setColor(engine::Color3B(30, 40, 34));
        waveformArea->container->addChild(playhead, 8);
    }
    if (duration <= 0) {
        playhead->setPosition(0, -kWaveformHeight / 2);
        return false;
    }
    const float startX = startMarker ? startMarker->getPositionX() : 0.0f;
    const float endX = endMarker ? endMarker->getPositionX() + kMarkerWidth : kWaveformWidth;
    float x = kWaveformWidth * seconds / duration;
    // Keeps the playhead between the markers. A time past the end marker is pulled back to endX
    // and so also reports the end.
    x = std::max(std::min(x, endX), startX);
    playhead->setPosition(x, -kWaveformHeight / 2);
    return x >= endX;
}

// Finds the marker under a touch, using a box around the same centre that is 3.6 times as wide and
// 1.2 times as high, because the markers are narrow: a height of 80 becomes 96. Where the two
// boxes overlap, the start marker is tested first and wins.
engine::Node* KDSoundEditor::hitTestMarker(const Vec2& point) const {
    for (Node* marker : {startMarker, endMarker}) {
        if (!marker || !marker->isVisible()) continue;
        const engine::Rect box = marker->getBoundingBox();
        const float w = box.size.width * 3.6f;
        const float h = box.size.height * 1.2f;
        const engine::Rect widened(box.getMidX() - w / 2, box.getMidY() - h / 2, w, h);
        if (widened.containsPoint(point)) return marker;
    }
    return nullptr;
}

bool KDSoundEditor::beginMarkerDrag(const Vec2& point) {
    draggedMarker = nullptr;
    // Both markers are required even though one is dragged, since moveMarkerDrag() reads the other
    // one for its limit.
    if (!startMarker || !endMarker || !startMarker->isVisible() || !endMarker->isVisible()) return false;
    draggedMarker = hitTestMarker(point);
    return draggedMarker != nullptr;
}

void KDSoundEditor::moveMarkerDrag(const Vec2& point) {
    if (!draggedMarker) return;
    float x = std::min(kWaveformWidth - kMarkerWidth, std::max(0.0f, point.x));
    if (draggedMarker == endMarker) {
        // The limits keep the end marker's right edge at least 1 unit right of the start marker's
        // left edge. With the start at 100 the end marker stops at 101 - kMarkerWidth, so its
        // right edge is at 101 and dragging cannot make an empty range.
        x = std::max(x, startMarker->getPositionX() - kMarkerWidth + 1);
    } else {
        x = std::min(x, endMarker->getPositionX() + kMarkerWidth - 1);
    }
    draggedMarker->setPositionX(x);
    updateTrimShades();
    setPlaybackPosition(getStartTime());
    setPlaybackLength(getEndTime() - getStartTime());
}

// The change is recorded here and not on each move. A marker that was touched but not moved counts
// as changed too.
void KDSoundEditor::endMarkerDrag() {
    if (!draggedMarker) return;
    setModified(true);
    setPlaybackPosition(getStartTime());
    setPlaybackLength(getEndTime() - getStartTime());
    draggedMarker = nullptr;
}

bool KDSoundEditor::onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) {
    if (layer != waveformArea || !touch) return false;
    // The touch is converted to the container's space, which scrolls with the waveform, so the
    // marker positions hold at any scroll offset.
    return beginMarkerDrag(waveformArea->container->convertToNodeSpace(touch->getLocation()));
}

bool KDSoundEditor::onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) {
    if (layer != waveformArea || !touch || !draggedMarker) return false;
    moveMarkerDrag(waveformArea->container->convertToNodeSpace(touch->getLocation()));
    return true;
}

bool KDSoundEditor::onScrollingLayerTouchEnded(KDScrollingLayer* layer, engine::Touch*) {
    if (layer != waveformArea || !draggedMarker) return false;
    endMarkerDrag();
    return true;
}
