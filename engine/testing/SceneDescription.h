// SceneDescription: what a window script may press, written for the script to read. It lists the
// visible nodes of a scene that carry a name or take touches, in draw order, one a line of tab-separated
// fields: name (may be empty), kind (the node's class), left, bottom, width, height (the part of the
// node's box that is on the screen and inside its clipping layers, in design points, y up), the names of
// its named ancestors (outermost first, joined by "/"), text (of the node when it is a label, else of
// the first label a few levels below it). Nodes that are hidden, clipped out of view or of no size are
// left out. A writer keeps a file of it up to date: after every frame the director steps, when the
// description differs from the one last written, it writes a first line "scene KIND SERIAL" (KIND the
// scene's class, or of a plain scene the class of the first layer it holds, the screen's layer) and the
// node lines to a temporary file beside the target and renames it over the target, so a reader never
// sees half a file; SERIAL counts the writes. Installed by the application only when a test asks for
// it; a frame observer, it keeps no frame from being idle. Main thread only.
#pragma once
#include <cstdint>
#include <string>

namespace engine {

class Scene;

class SceneDescription {
public:
    // The node lines of the scene (empty for none).
    static std::string describe(const Scene* scene);
    // Makes the director's frame observer keep the file at `path` describing the running scene.
    static void install(const std::string& path);

    explicit SceneDescription(std::string path) : _path(std::move(path)) {}
    // Writes the file when the scene's description changed since the last write; true when it wrote.
    bool update(const Scene* scene);
    uint64_t getSerial() const { return _serial; }

private:
    std::string _path;
    std::string _written;
    bool _wroteOnce = false;
    uint64_t _serial = 0;
};

}  // namespace engine
