/*
 * Holds the zero constant and a comparison that tests width and height apart, each within an
 * absolute tolerance.
 */
#include "engine/base/Size.h"

#include <cfloat>
#include <cmath>

namespace engine {

const Size Size::ZERO(0.0f, 0.0f);

bool Size::equals(const Size& s) const {
    return std::fabs(width - s.width) < FLT_EPSILON && std::fabs(height - s.height) < FLT_EPSILON;
}

}  // namespace engine
