// The URL parser and the form encoding on any text.
#include "foundation/KDUrl.h"
#include "fuzz/FuzzSupport.h"

// Feeds the fuzzer's text to the parser and the encoder in turn; neither result feeds the other.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz_support::text(data, size);
    const KDUrl url(text);
    // An invalid URL must leave no half-parsed parts for a caller to read.
    if (!url.valid) fuzz_support::require(url.scheme.empty() && url.path.empty() && url.queryParameters.empty());
    const std::string encoded = urlEncode(text);
    fuzz_support::require(encoded.find_first_not_of(
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~+%") ==
                          std::string::npos);
    return 0;
}
