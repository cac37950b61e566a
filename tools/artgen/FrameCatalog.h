// FrameCatalog: every picture artgen makes — its name, its size at 1x, its drawer, its nine-slice insets
// and whether it goes into the sprite sheets or to files of its own. Filled once by the art sets.
#pragma once
#include "Painter.h"

#include <functional>
#include <string>
#include <vector>

namespace artgen {

// The stretchable centre of a nine-slice frame in 1x pixels (doubled at 2x).
struct Insets {
    int x = 0, y = 0, width = 0, height = 0;
};

// A picture written to a path of its own under the resource folder, at one scale.
struct FileOutput {
    std::string path;
    int scale = 1;
};

using Drawer = std::function<void(Painter& p, double w, double h)>;

struct FrameArt {
    std::string name;
    int width = 0, height = 0;  // 1x pixels
    Drawer draw;
    bool nineSlice = false;
    Insets insets;
    std::vector<FileOutput> files;  // empty: a frame of both sprite sheets
};

class FrameCatalog {
public:
    void add(const std::string& name, int w, int h, Drawer draw);
    void addNineSlice(const std::string& name, int w, int h, Insets insets, Drawer draw);
    void addFile(const std::string& name, int w, int h, std::vector<FileOutput> files, Drawer draw);

    const std::vector<FrameArt>& frames() const { return frames_; }
    std::vector<const FrameArt*> sheetFrames() const;
    const FrameArt* find(const std::string& name) const;

private:
    std::vector<FrameArt> frames_;
};

// The art sets; each adds its pictures to the catalogue.
void addBlockArt(FrameCatalog& c);
void addInterfaceArt(FrameCatalog& c);
void addIconArt(FrameCatalog& c);
void addMascotArt(FrameCatalog& c);
void addDialogArt(FrameCatalog& c);
// The help pages of the pose and sound editors, as files below custom/.
void addHelpArt(FrameCatalog& c);
// The pictures of the starter project, as files below its project folder (artgen --starter).
void addStarterArt(FrameCatalog& c);
// One figure of a content work: what it shows ("kuvo-" + a colour name, "flag", "ball", "apple", "note"),
// its character id, where its instance stands on the stage and its picture's side in points.
struct WorkFigure {
    std::string kind;
    int id = 0;
    int x = 0, y = 0;
    int size = 120;
};
// The pictures of one content work (artgen --work): its backdrop ("meadow", "paper", "night") as the
// image of the id, every figure's picture and the thumbnail, as files below its project folder.
void addWorkArt(FrameCatalog& c, const std::string& backdropKind, int backdropId, const std::vector<WorkFigure>& figures);

}  // namespace artgen
