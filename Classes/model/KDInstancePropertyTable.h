// KDInstancePropertyTable: the built-in property names of instances ("x", "angle", "alpha", "label",
// "tempo", ...) with the getter that writes a property's current value into the instance's variable of
// that name and the setter that applies a new value, clamped to its range (on the instance, its pose or
// the shared synthesizer settings) and usually writes the applied value back. KDInstance::getVariable and
// KDInstance::setVariable consult it. Filled once at start-up, before any project is loaded, and only read
// afterwards. Main thread.
#pragma once
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/KDVariable.h"

class KDInstance;
class KDValue;

class KDInstancePropertyTable {
public:
    using Getter = std::function<void(KDInstance* instance, KDVariable* variable)>;
    using Setter = std::function<void(KDInstance* instance, KDVariable* variable, KDValue* value)>;

    // Fills the tables; later calls return at once.
    static void registerProperties();
    static bool isRegistered();
    static const Getter* findGetter(const std::string& name);
    static const Setter* findSetter(const std::string& name);
    // The same for the variable's name, remembered by the name's number once the tables are filled.
    static const Getter* findGetter(const KDVariable* named) {
        const Found* found = noted(named);
        return found ? found->getter : lookUp(named).getter;
    }
    static const Setter* findSetter(const KDVariable* named) {
        const Found* found = noted(named);
        return found ? found->setter : lookUp(named).setter;
    }

private:
    struct Found {
        bool looked = false;
        const Getter* getter = nullptr;
        const Setter* setter = nullptr;
    };
    struct Lookup {
        const Getter* getter = nullptr;
        const Setter* setter = nullptr;
    };
    // What the name's number found, once the tables are filled; what a name finds never changes then.
    // Never freed: read until the program ends.
    static std::vector<Found>* byIndex;
    static const Found* noted(const KDVariable* named) {
        const uint32_t index = named->getNameIndex();
        if (!byIndex || index >= byIndex->size() || !(*byIndex)[index].looked) return nullptr;
        return &(*byIndex)[index];
    }
    // Looks the name up (and notes it, once the tables are filled).
    static Lookup lookUp(const KDVariable* named);
    static std::unordered_map<std::string, Getter>& getters();
    static std::unordered_map<std::string, Setter>& setters();
};
