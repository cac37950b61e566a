// KDStoreResult: the result that every completion of the project store gets first. The project manager
// and its server side derive from it, so callers name the codes as KDProjectManager::Result and
// KDProjectManager::Success. Header only.
#pragma once
#include <cstdint>

struct KDStoreResult {
    enum Result : int32_t {
        Success = 0,
        Canceled = 1,
        NotFound = 2,
        NotSignedIn = 3,
        InvalidParameters = 4,
        ServerError = 5,
        SizeTooLarge = 6,
        Error = 7,
    };
};
