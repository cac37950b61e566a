/*
 * Holds the interface language in one process-wide atomic integer; relaxed ordering gives a reader
 * a whole value but orders no other data around it.
 */
#include "foundation/KDGlobals.h"

#include <atomic>

namespace {

std::atomic<int>& languageCode() {
    static std::atomic<int> code{languageCodeEnglish};
    return code;
}

}  // namespace

int defaultPluralFunction(int count) {
    return count != 1 ? 1 : 0;
}

int interfaceLanguage() {
    return languageCode().load(std::memory_order_relaxed);
}

void setInterfaceLanguage(int engineLanguageCode) {
    languageCode().store(engineLanguageCode, std::memory_order_relaxed);
}

bool interfaceIsJapanese() {
    return interfaceLanguage() == languageCodeJapanese;
}
