// UserDefault: the engine's small store of named settings (language, user name, scale factors),
// kept as a JSON object in "UserDefault.json" of the writable path as it is when first used. Every
// change is written at once, atomically, so values survive a crash or a restart.
// Singleton; destroyInstance() forgets the loaded values (the next use reads the file again).
#pragma once
#include <map>
#include <string>

namespace engine {

class UserDefault {
public:
    static UserDefault* getInstance();
    static void destroyInstance();

    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "") const;
    void setStringForKey(const std::string& key, const std::string& value);
    // A missing key or a value that is not a number gives the default.
    float getFloatForKey(const std::string& key, float defaultValue = 0.0f) const;
    void setFloatForKey(const std::string& key, float value);

    // Writes the values now; false when the file cannot be written.
    bool flush();
    const std::string& getFilePath() const { return _filePath; }

private:
    explicit UserDefault(const std::string& filePath);
    void load();

    std::string _filePath;
    std::map<std::string, std::string> _values;
};

}  // namespace engine
