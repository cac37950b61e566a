// SourceSetup: how the audio engine and the voice player prepare OpenAL sources: placed relative to the
// listener with no fall-off over distance, panned on a half circle in front. Internal to engine/audio.
#pragma once

namespace engine {
namespace audio {

unsigned int createSource();                     // 0 when OpenAL has no source to give
void setSourcePan(unsigned int source, float pan);   // -1 left, 0 ahead, 1 right

}  // namespace audio
}  // namespace engine
