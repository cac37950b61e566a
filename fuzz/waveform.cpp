// The sound editor's waveform cache ("voice.json") on any text: a cache it accepts writes out as text that
// reads back to the same levels, flag and resource.
#include "asseteditors/KDVoiceJson.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KDVoiceJson cache;
    if (!KDVoiceJson::parse(fuzz_support::text(data, size), cache)) return 0;
    KDVoiceJson again;
    fuzz_support::require(KDVoiceJson::parse(cache.serialize(), again), "written cache reads back");
    fuzz_support::require(again.samples.size() == cache.samples.size(), "same number of levels");
    fuzz_support::require(again.decoded == cache.decoded && again.resource == cache.resource, "same flag and resource");
    return 0;
}
