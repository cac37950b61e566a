// A sound's "voice.json" on any text: a sound of the folder records a resource name in it; what stays is
// a JSON object holding a text "resource".
#include <nlohmann/json.hpp>

#include "foundation/KDObject.h"
#include "fuzz/FuzzSupport.h"
#include "model/KDCustomResource.h"
#include "model/KDSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = fuzz_support::scratchFolder() + "/sounds/10000001";
    const std::string path = folder + "/voice.json";
    fuzz_support::writeFile(path, fuzz_support::text(data, size));
    KDSound* sound = KDSound::create(folder, 10000001, "", false);
    if (sound->setResource("sound/voice.m4a")) {
        const nlohmann::json written = readJsonObjectFile(path);
        auto resource = written.find("resource");
        fuzz_support::require(resource != written.end() && resource->is_string());
    }
    sound->release();
    KDObject::drainAutoreleasePool();
    return 0;
}
