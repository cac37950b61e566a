// KDPoseImage: one pose (costume) of a character, or a backdrop picture of the stage. So far: its id,
// its name and the default names; the image files and thumbnails come with the pose image reader.
// Owned by its character (one reference each); main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/KDObject.h"

class KDPoseImage : public KDObject {
public:
    static KDPoseImage* create(int32_t id, const std::string& name, bool backdrop);   // autoreleased

    // The translated "Pose" / "Backdrop" followed by id - 10000000 when that is at least 1.
    static std::string defaultPoseName(int32_t id);
    static std::string defaultBackdropName(int32_t id);

    const char* getClassName() const override;
    int32_t getId() const { return _id; }
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    bool isBackdrop() const { return _backdrop; }
    bool hasDefaultName() const;

protected:
    KDPoseImage(int32_t id, const std::string& name, bool backdrop);

private:
    int32_t _id;
    std::string _name;
    bool _backdrop;
};
