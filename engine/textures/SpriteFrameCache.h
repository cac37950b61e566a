// SpriteFrameCache: the frames of the loaded sprite sheets, by frame name. A sheet is a property-list
// file ("frames": name -> {frame "{{x,y},{w,h}}", offset, rotated, sourceColorRect, sourceSize};
// "metadata": textureFileName, size, format 2) beside its PNG. Rotated frames are refused. Frames of a
// later sheet replace frames of the same name. One cache for the program. Main thread only.
#pragma once
#include <map>
#include <set>
#include <string>

namespace engine {

class SpriteFrame;

class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    // False (nothing added) when the sheet or its texture cannot be read or is malformed.
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    bool addSpriteFramesWithFile(const std::string& plist);     // texture named by the sheet's metadata
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFrames();

    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    void removeSpriteFrameByName(const std::string& name);
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;   // null when unknown

private:
    SpriteFrameCache() = default;
    ~SpriteFrameCache();
    bool load(const std::string& plist, const std::string* textureFile);

    std::map<std::string, SpriteFrame*> _frames;                // retained
    std::map<std::string, std::set<std::string>> _framesOfSheet; // full plist path -> frame names
};

}  // namespace engine
