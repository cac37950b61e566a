// KDInstancePropertyTable: the getters and setters of instance properties that the built-in operations
// reach by name. Filled once at start-up, before any project is loaded, and only read afterwards.
// Main thread.
#pragma once
#include <functional>
#include <map>
#include <string>

class KDInstance;
class KDValue;

class KDInstancePropertyTable {
public:
    using Getter = std::function<KDValue*(KDInstance* instance)>;
    using Setter = std::function<void(KDInstance* instance, KDValue* value)>;

    // Fills the tables; later calls return at once.
    static void registerProperties();
    static bool isRegistered();
    static const Getter* findGetter(const std::string& name);
    static const Setter* findSetter(const std::string& name);

private:
    static std::map<std::string, Getter>& getters();
    static std::map<std::string, Setter>& setters();
};
