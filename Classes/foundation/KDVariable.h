// KDVariable: a named value: the content of a variable of the block language, the locals and arguments
// of a running definition, and the template variable of a variable definition. Its kind says where it
// lives, and projects name it by a decorated key: "$" + name for an instance variable, "$_" + name for a
// local. Variables are pooled like values, in a pool of their own. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/KDValue.h"

class KDVariable : public KDValue {
public:
    enum Kind : int32_t {
        DIRECT = 1001,     // a VARIABLE block holding it evaluates to the variable itself; no key
        INSTANCE = 1002,   // each instance has its own; key "$" + name
        LOCAL = 1003,      // a local or argument of the running definition; key "$_" + name
    };

    // A variable with one reference, not reset: one that was recycled keeps its names, kind and flag.
    static KDVariable* getPooled();
    static size_t pooledCount();
    const char* getClassName() const override;
    bool recycle() override;
    // The content (a reference stays a reference to the same target), names, kind and persistent flag;
    // not the input type or the choices. Autoreleased.
    KDVariable* clone() const override;
    KDVariable* duplicate() const override;
    KDVariable* asVariable() override { return this; }
    const KDVariable* asVariable() const override { return this; }

    bool setName(const std::string& name, Kind kind);   // both names; clears the persistent flag
    void setDisplayName(const std::string& displayName) { _displayName = displayName; }
    bool copyVariable(const KDVariable* other);          // names, kind and persistent flag

    const std::string& getName() const { return _name; }
    // The program-wide number of the name (see indexOfName), found once and kept with the name.
    uint32_t getNameIndex() const {
        if (_nameIndex == kNoIndex) _nameIndex = indexOfName(_name);
        return _nameIndex;
    }
    const std::string& getDisplayName() const { return _displayName; }
    Kind getKind() const { return _kind; }
    bool isPersistent() const { return _persistent; }
    void setPersistent(bool persistent) { _persistent = persistent; }

    // Every name gets a number at its first asking, never given to another name: instances and frames
    // keep their variables by these numbers and find them without comparing texts.
    static uint32_t indexOfName(const std::string& name);

protected:
    friend class KDObjectPool<KDVariable>;
    KDVariable() = default;
    ~KDVariable() override = default;

private:
    static constexpr uint32_t kNoIndex = UINT32_MAX;

    std::string _name;
    std::string _displayName;
    Kind _kind = LOCAL;
    bool _persistent = false;
    mutable uint32_t _nameIndex = kNoIndex;
};

// A new autoreleased local named translate("Argument") followed by n: an argument without a parameter block.
KDVariable* makeArgumentVariable(int32_t argumentNumber);
// "$" + name for INSTANCE, "$_" + name for LOCAL, "" for any other kind.
std::string variableKey(const std::string& name, int32_t kind);
bool isVariableKey(const std::string& text);        // begins with "$"
bool isLocalVariableKey(const std::string& text);   // begins with "$_"
// A new autoreleased variable for a key that isVariableKey accepts: "$_" keys give locals, others
// instance variables.
KDVariable* variableFromKey(const std::string& key);
