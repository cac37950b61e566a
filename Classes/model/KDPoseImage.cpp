#include "model/KDPoseImage.h"

#include "foundation/I18N.h"
#include "model/KDCharacter.h"

KDPoseImage::KDPoseImage(int32_t id, const std::string& name, bool backdrop)
    : _id(id), _name(name), _backdrop(backdrop) {}

KDPoseImage* KDPoseImage::create(int32_t id, const std::string& name, bool backdrop) {
    KDPoseImage* pose = new KDPoseImage(id, name, backdrop);
    pose->autorelease();
    return pose;
}

std::string KDPoseImage::defaultPoseName(int32_t id) { return KDCharacter::numberedName("Pose", id); }
std::string KDPoseImage::defaultBackdropName(int32_t id) { return KDCharacter::numberedName("Backdrop", id); }

const char* KDPoseImage::getClassName() const { return "KDPoseImage"; }

bool KDPoseImage::hasDefaultName() const {
    return _name == (_backdrop ? defaultBackdropName(_id) : defaultPoseName(_id));
}
