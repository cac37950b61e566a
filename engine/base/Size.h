// Size: a width and height in design points.
#pragma once

namespace engine {

// A plain value: nothing stops a negative or zero width or height, and subtraction can produce
// one.
class Size {
public:
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}

    Size operator+(const Size& s) const { return Size(width + s.width, height + s.height); }
    Size operator-(const Size& s) const { return Size(width - s.width, height - s.height); }
    Size operator*(float a) const { return Size(width * a, height * a); }
    // A zero divisor is not checked and gives infinity or NaN.
    Size operator/(float a) const { return Size(width / a, height / a); }
    // Exact, whereas equals() accepts a difference below FLT_EPSILON in each dimension.
    bool operator==(const Size& s) const { return width == s.width && height == s.height; }
    bool operator!=(const Size& s) const { return !(*this == s); }

    void setSize(float w, float h) { width = w; height = h; }
    bool equals(const Size& s) const;    // within FLT_EPSILON

    static const Size ZERO;
};

}  // namespace engine
