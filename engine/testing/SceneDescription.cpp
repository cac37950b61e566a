/*
 * Walks a scene's node tree into lines of text and keeps a file holding the latest version.
 * install() hangs a writer on the director's frame observer; each call of update() builds the
 * whole description again through describe() and touches the file only when the text differs from
 * the last one written. The walk carries the transform, the clip rectangle and the names of the
 * ancestors down the tree, so each line is finished without looking back up. A failed write leaves
 * the remembered text and the serial as they were, so the next update() tries again.
 */
#include "engine/testing/SceneDescription.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>

#include "engine/2d/ClippingLayer.h"
#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/AffineTransform.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"

namespace engine {
namespace {

// How far below a node that is no label its text is looked for (a button's caption, a card's title).
constexpr int TEXT_DEPTH = 3;

// Demangling is done once per class and kept in a static map. The node's dynamic type is used, so
// engine::Label seen through a Node pointer gives "Label"; if demangling fails, the raw type name
// serves.
std::string kindOf(const Node* node) {
    static std::unordered_map<std::type_index, std::string> kinds;
    const std::type_index type(typeid(*node));
    auto found = kinds.find(type);
    if (found != kinds.end()) return found->second;
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                      std::free);
    std::string kind = status == 0 && demangled ? demangled.get() : type.name();
    if (kind.compare(0, 8, "engine::") == 0) kind.erase(0, 8);
    return kinds.emplace(type, kind).first->second;
}

// Tabs and line breaks would split a line or a field.
std::string oneLine(const std::string& text) {
    std::string line = text;
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return line;
}

// Depth-first search for the first label with text; hidden children are passed over with all they
// hold. An empty label yields null, so the search moves on to its siblings. With depth 3 a label
// three levels down is still found, because the label test comes before the depth test. The
// pointer refers to the label's own string.
const std::string* textOf(const Node* node, int depth) {
    if (const auto* label = dynamic_cast<const Label*>(node)) return label->getString().empty() ? nullptr : &label->getString();
    if (depth == 0) return nullptr;
    for (const Node* child : node->getChildren()) {
        if (!child->isVisible()) continue;
        if (const std::string* text = textOf(child, depth - 1)) return text;
    }
    return nullptr;
}

Rect intersection(const Rect& a, const Rect& b) {
    const float left = std::max(a.getMinX(), b.getMinX()), right = std::min(a.getMaxX(), b.getMaxX());
    const float bottom = std::max(a.getMinY(), b.getMinY()), top = std::min(a.getMaxY(), b.getMaxY());
    // Boxes that only touch count as disjoint. Spans 0..100 and 80..150 share 80..100, a width of
    // 20; 0..100 and 100..150 share nothing.
    if (right <= left || top <= bottom) return Rect::ZERO;
    return Rect(left, bottom, right - left, top - bottom);
}

// One walk over one tree: call visit() on the root, then take(), which moves the text out.
class Describer {
public:
    explicit Describer(const std::unordered_set<const Node*>& touchTargets) : _touchTargets(touchTargets) {}

    void visit(const Node* node, const AffineTransform& parentToWorld, const Rect& clip) {
        if (!node->isVisible()) return;
        // The node's own transform applies first, then its parent's chain; the result is handed to
        // the children as their parentToWorld.
        const AffineTransform toWorld = node->getNodeToParentTransform().concat(parentToWorld);
        const bool named = !node->getName().empty();
        if (named || _touchTargets.count(node)) {
            const Rect box = intersection(
                toWorld.apply(Rect(0, 0, node->getContentSize().width, node->getContentSize().height)), clip);
            if (box.size.width > 0 && box.size.height > 0) write(node, box);
        }
        Rect inner = clip;
        // Clipping narrows the children only; the layer's own box was cut by the outer clip above.
        // An empty result still lets the walk go on, but no box below can then have a size.
        if (const auto* clipping = dynamic_cast<const ClippingLayer*>(node); clipping && clipping->isClippingEnabled()) {
            inner = intersection(clip, clipping->getClipRect());
        }
        // Pushed after write(), so a node's line names its ancestors and not itself. Unnamed nodes
        // leave no gap in the path. The pop must match the push, or later siblings would inherit
        // this name.
        if (named) _within.push_back(&node->getName());
        for (const Node* child : node->getChildren()) visit(child, toWorld, inner);
        if (named) _within.pop_back();
    }

    std::string take() { return std::move(_out); }

private:
    void write(const Node* node, const Rect& box) {
        char numbers[96];
        // One decimal also decides what counts as a change: a move from 10.02 to 10.04 prints 10.0
        // both times and causes no new write.
        std::snprintf(numbers, sizeof numbers, "\t%.1f\t%.1f\t%.1f\t%.1f\t", box.getMinX(), box.getMinY(),
                      box.size.width, box.size.height);
        _out += oneLine(node->getName());
        _out += '\t';
        _out += kindOf(node);
        _out += numbers;
        for (size_t i = 0; i < _within.size(); ++i) {
            if (i > 0) _out += '/';
            _out += oneLine(*_within[i]);
        }
        _out += '\t';
        // The tab before it is written even when there is no text, so a line always has eight
        // fields.
        if (const std::string* text = textOf(node, TEXT_DEPTH)) _out += oneLine(*text);
        _out += '\n';
    }

    // Borrowed: the set must outlive the describer. Its pointers are only compared with the nodes
    // visited.
    const std::unordered_set<const Node*>& _touchTargets;
    std::vector<const std::string*> _within;
    std::string _out;
};

}  // namespace

std::string SceneDescription::describe(const Scene* scene) {
    if (scene == nullptr) return {};
    Director* director = Director::getInstance();
    std::unordered_set<const Node*> touchTargets;
    director->getEventDispatcher()->forEachTouchTarget([&touchTargets](const Node* node) { touchTargets.insert(node); });
    const Size window = director->getWinSize();
    Describer describer(touchTargets);
    describer.visit(scene, AffineTransform::IDENTITY, Rect(0, 0, window.width, window.height));
    return describer.take();
}

namespace {

// A plain scene wraps the screen's layer: the screen is known by that layer's class.
std::string sceneKind(const Scene* scene) {
    // An exact type test: a class derived from Scene is reported under its own name, and a plain
    // scene without a layer falls through to "Scene".
    if (typeid(*scene) == typeid(Scene)) {
        for (const Node* child : scene->getChildren())
            if (dynamic_cast<const Layer*>(child)) return kindOf(child);
    }
    return kindOf(scene);
}

}  // namespace

void SceneDescription::install(const std::string& path) {
    auto writer = std::make_shared<SceneDescription>(path);
    // The lambda's shared_ptr keeps the writer, and with it the serial and last text, alive as
    // long as the observer.
    Director::getInstance()->setFrameObserver([writer] { writer->update(Director::getInstance()->getRunningScene()); });
}

bool SceneDescription::update(const Scene* scene) {
    std::string description = scene ? sceneKind(scene) : std::string("none");
    description += '\n';
    description += describe(scene);
    // The serial is not part of the compared text; if it were, every frame would look changed.
    if (_wroteOnce && description == _written) return false;
    const std::string header = "scene\t" + description.substr(0, description.find('\n')) + '\t' +
                               std::to_string(_serial + 1) + '\n';
    const std::string temporary = _path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return false;
    const std::string body = description.substr(description.find('\n') + 1);
    bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
                   std::fwrite(body.data(), 1, body.size(), file) == body.size();
    // The call stands left of && so that it runs even after a failed write; the same goes for
    // fclose, which must always release the file.
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary.c_str(), _path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    // Remembered only once the rename has succeeded; header and body were already copied out of
    // the moved string.
    _written = std::move(description);
    _wroteOnce = true;
    ++_serial;
    return true;
}

}  // namespace engine
