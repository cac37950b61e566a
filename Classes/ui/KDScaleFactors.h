// KDScaleFactors: the two display scales the interface code reads. The font scale factor f makes labels
// render their glyphs f times finer and scale back by 1/f; the resource scale factor (1 or 2) says which
// form of the interface art is loaded ("-1x" at 1), which is drawn at 1/scale. The application object
// sets both at start-up from the user defaults and the screen; until then they are 1 and 2.
// Main thread only.
#pragma once

class KDScaleFactors {
public:
    static float fontScaleFactor();
    static void setFontScaleFactor(float factor);      // a factor that is not positive is ignored
    static float resourceScaleFactor();
    static void setResourceScaleFactor(float factor);  // a factor that is not positive is ignored
};
