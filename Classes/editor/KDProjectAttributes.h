// KDProjectAttributes: the flags and numbers of an open project's "attributes" that the coding screen
// acts on (what a run resets, who may use the camera and the recorder, the grid, the lesson's star, the
// lock, the lesson's separate-and-restore state, the description and watermark). Read from the document
// and written back by KDProjectDocument, which owns the one record of an open project.
#pragma once
#include <cstdint>
#include <string>

struct KDProjectAttributes {
    bool noThumbnailUpdate = false;
    bool resetInstancesOnStop = false;
    int32_t tapBlockToPlay = 0;   // 1: a tap on a program runs it; 2: a tap on a start program runs all
    int32_t cameraEnabled = -1;
    int32_t recorderEnabled = -1;
    int32_t gridSize = 0;
    int32_t star = 0;
    bool lock = false;
    int32_t maxInstances = 100;
    std::string hiddenMessagePrefix = ".";
    bool isLesson = false;
    bool canScrap = false;
    bool scrapped = false;
    bool disableAllowRemix = false;
    bool disableShare = false;
    bool hasTeacherEdited = false;
    int32_t compatMode = 0;
    std::string description;
    std::string watermark;
};
