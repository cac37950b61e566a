/*
 * Creates OpenAL sources tied to the listener and pans them along a unit half circle.
 */
#include "engine/audio/SourceSetup.h"

#include <algorithm>
#include <cmath>

#include <AL/al.h>

namespace engine {
namespace audio {

unsigned int createSource() {
    ALuint source = 0;
    // Clears an older error, so the check below reports only alGenSources.
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return 0;
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    return source;
}

void setSourcePan(unsigned int source, float pan) {
    const float side = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
    // Pan 0.6 gives z = -0.8, which keeps the distance at 1.
    alSource3f(source, AL_POSITION, side, 0.0f, -std::sqrt(1.0f - side * side));
}

}  // namespace audio
}  // namespace engine
