// KDBuiltinTable: the table of built-in operations of the block language, by name ("@add", ...). Filled
// once at start-up, before any project runs, and only read afterwards. Main thread.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

class KDProcessor;
class KDValue;

class KDBuiltinTable {
public:
    // Script, operation name, argument values; the result value or null.
    using Builtin = std::function<KDValue*(KDProcessor* script, const std::string& name,
                                           const std::vector<KDValue*>& arguments)>;

    // Fills the table; later calls return at once.
    static void registerBuiltins();
    static bool isRegistered();
    // The operation of that name, or null.
    static const Builtin* find(const std::string& name);

private:
    static std::map<std::string, Builtin>& table();
};
