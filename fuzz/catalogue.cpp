// The translation catalogue on any bytes, then the formatter on the catalogue's texts and on the input
// itself, with a value of each kind.
#include "foundation/I18N.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = fuzz_support::text(data, size);
    I18N::MO catalogue;
    catalogue.parse(bytes);
    const std::vector<I18N::Arg> args = {I18N::Arg(-7), I18N::Arg(2.5), I18N::Arg("text"), I18N::Arg(1LL << 40)};
    I18N::format(catalogue.getHeader(), args);
    I18N::format(bytes, args);
    I18N::format(bytes, {I18N::Arg("a"), I18N::Arg("b")});
    for (const char* id : {"", "Save", "menu\x04Open"}) {
        if (const I18N::TranslateEntry* entry = catalogue.findEntry(id)) {
            for (const std::string& translation : entry->translations()) I18N::format(translation, args);
        }
    }
    I18N::I18nUtils& registry = *I18N::I18nUtils::getInstance();
    registry["fuzz"] = catalogue;
    registry.lookup("Save", "", "fuzz");
    registry.lookup("Open", "menu", "fuzz");
    registry.clear();
    return 0;
}
