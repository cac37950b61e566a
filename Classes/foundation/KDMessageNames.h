// KDMessageNames: the use counts of the message names that message-type values hold, which the palette's
// message choices list. A name enters at its first count and leaves when its count falls to 0. The
// message bus clears them with its listeners. One instance for the whole program; main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

class KDMessageNames {
public:
    static KDMessageNames& getInstance();

    void count(const std::string& name) { ++_counts[name]; }
    void uncount(const std::string& name);
    void clear() { _counts.clear(); }
    const std::map<std::string, uint32_t>& getCounts() const { return _counts; }

private:
    KDMessageNames() = default;

    std::map<std::string, uint32_t> _counts;
};
