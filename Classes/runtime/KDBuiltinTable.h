// KDBuiltinTable: the built-in operations of the block language by name ("@add", "@sleep", ...). The
// names are registered once at start-up, in the language's fixed order, before any project runs; the
// table is only read afterwards. A name whose operation is not built yet is left out, so a block that
// calls it behaves as a call of an unknown name (nothing runs, a reporter gives the empty text).
// Main thread.
#pragma once
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class KDProcessor;
class KDProcessorStackState;
class KDValue;

class KDBuiltinTable {
public:
    // The calling script, the operation name, the argument values in the operation's order (the
    // built-in may change the list) and the current frame; a value (the dispatcher retains it) or null.
    using Builtin = std::function<KDValue*(KDProcessor* script, const std::string& name,
                                           std::vector<KDValue*>& arguments, KDProcessorStackState* frame)>;

    // Fills the table; later calls return at once.
    static void registerBuiltins();
    static bool isRegistered();
    // The operation of that name, or null.
    static const Builtin* find(const std::string& name);
    // Every name of the language in registration order (215), including those not built yet.
    static const std::vector<std::string>& names();
    static size_t size();
    // Binds a name outside the language's own list (tools and tests of the interpreter).
    static void add(const std::string& name, const Builtin& builtin);
};
