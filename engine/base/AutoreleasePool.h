// AutoreleasePool: the engine's one pool of pending releases. Ref::autorelease() adds an object; clear()
// releases each entry once. The director clears it at the end of every frame. Main thread only.
#pragma once
#include <cstddef>
#include <vector>

namespace engine {

class Ref;

class AutoreleasePool {
public:
    static AutoreleasePool* getInstance();

    void addObject(Ref* object);
    // Releases every object added before the call; objects autoreleased while clearing wait for the next clear.
    void clear();
    bool contains(const Ref* object) const;
    size_t size() const { return _objects.size(); }

private:
    std::vector<Ref*> _objects;
};

}  // namespace engine
