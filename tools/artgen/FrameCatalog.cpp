/*
 * Keeps the pictures in the order the art sets add them; the three add functions differ only in
 * the nine-slice flag, insets and files they set.
 */
#include "FrameCatalog.h"

namespace artgen {

void FrameCatalog::add(const std::string& name, int w, int h, Drawer draw) {
    frames_.push_back(FrameArt{name, w, h, std::move(draw), false, {}, {}});
}

void FrameCatalog::addNineSlice(const std::string& name, int w, int h, Insets insets, Drawer draw) {
    frames_.push_back(FrameArt{name, w, h, std::move(draw), true, insets, {}});
}

void FrameCatalog::addFile(const std::string& name, int w, int h, std::vector<FileOutput> files, Drawer draw) {
    frames_.push_back(FrameArt{name, w, h, std::move(draw), false, {}, std::move(files)});
}

// The pointers lead into frames_, so a later add may reallocate the vector and leave them
// dangling; fill the catalogue first.
std::vector<const FrameArt*> FrameCatalog::sheetFrames() const {
    std::vector<const FrameArt*> out;
    for (const FrameArt& f : frames_)
        if (f.files.empty()) out.push_back(&f);
    return out;
}

const FrameArt* FrameCatalog::find(const std::string& name) const {
    for (const FrameArt& f : frames_)
        if (f.name == name) return &f;
    return nullptr;
}

}  // namespace artgen
