// KDMediaRecords: the pose and sound records of a character record ("images" and "sounds"). The readers
// are KDCharacter::readImages and readSounds (defined with these writers); owned by the character records.
// Main thread only.
#pragma once
#include <nlohmann/json_fwd.hpp>

class KDCharacter;
class KDPoseImage;
class KDSound;

// The record of one pose of the character. A Student's save stamps the pose's "updatedAt" first.
nlohmann::json poseRecordJson(const KDCharacter& character, KDPoseImage& pose, bool student);
// The record of one sound, stamped the same way.
nlohmann::json soundRecordJson(KDSound& sound, bool student);
