// KDPoseSettings: what the "Pose Settings" dialogs of the pose and backdrop editors show and read back: the
// three auto-rotate choices and the two pose flags ("canFlipX", "autoRotate") each stands for, the six
// collision shapes by their translated names, and the quality typed as text, kept to 1..3. Stateless;
// used by KDCharacterEditor and KDStageEditor on the main thread.
#pragma once
#include <string>
#include <vector>

class KDPoseSettings {
public:
    // The auto-rotate choices in the order of their list.
    enum AutoRotate { LEFT_RIGHT = 0, ALL_AROUND = 1, DONT_ROTATE = 2 };
    static constexpr int COLLISION_SHAPES = 6;

    // "left-right", "all around", "don't rotate", translated.
    static std::vector<std::string> autoRotateNames();
    // The choice the flags stand for: left-right when a sprite may flip, else all around when it turns.
    static AutoRotate autoRotateChoice(bool canFlipX, bool autoRotate);
    // The translated name of the choice the flags stand for.
    static std::string autoRotateName(bool canFlipX, bool autoRotate);
    // The flags of a shown name; a name of no choice reads as "don't rotate".
    static void flagsOf(const std::string& name, bool& canFlipX, bool& autoRotate);

    // "Rectangle", "Circle", "Triangle 1" (apex up), "Triangle 2" (down), "Triangle 3" (right),
    // "Triangle 4" (left), translated, by the shape's number.
    static std::vector<std::string> collisionShapeNames();
    // The name of the shape number; the rectangle's for a number of no shape.
    static std::string collisionShapeName(int shape);
    // The shape number of a shown name; `unknown` when the name is none of the six.
    static int collisionShapeOf(const std::string& name, int unknown);

    // The quality a text asks for: its number kept to 1..3 (a text that is no number reads as 0, so 1).
    static float qualityOf(const std::string& text);
    // The quality as the box shows it: "1", "1.5", without trailing zeros.
    static std::string qualityText(float quality);
    // The box's text once it is left: the quality it asks for, as the box shows it.
    static std::string clampQualityText(const std::string& text);
};
