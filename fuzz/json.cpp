// The JSON helpers on any text: parsing, both writers, and the merge and lookup helpers on what was read.
// A document that was read writes a text that reads back to the same text.
#include <nlohmann/json.hpp>

#include "foundation/KDJson.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nlohmann::json value = parseJson(fuzz_support::text(data, size));
    const std::string written = serializeJson(value);
    if (!value.is_null()) fuzz_support::require(serializeJson(parseJson(written)) == written, "a written document reads back the same");
    serializeJsonWith17Digits(value);
    serializeJson(mergeJsonObjects(value, value));
    serializeJson(concatJsonArrays(value, value));
    if (value.is_object()) {
        localizedJsonText(value, "name", true);
        localizedJsonText(value, "name", false);
    }
    return 0;
}
