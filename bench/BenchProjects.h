// BenchProjects: the project folders the benchmarks run, generated into a temporary folder that lives
// as long as the program: small programs for the interpreter (counting loops, recursive user functions,
// list building, look-ups and sorting, a busy loop, sprites moving and colliding) and large projects for
// loading, saving and drawing. Every folder carries the default library in its "include/" folder, and
// every document raises the sprite limit so that all its instances are made.
#pragma once
#include <string>

class BenchProjects {
public:
    static const std::string& resourcesDirectory();

    static std::string countingLoop();
    static std::string recursiveFunction();
    static std::string listSorting();
    // Each sprite moves, bounces at the edge and at other sprites in a loop; with the wait once per frame.
    static std::string movingSprites(int sprites, bool waitEachFrame);
    // "n" counted up to `count` in a counted loop.
    static std::string countTo(int count);
    // A user reporter that calls itself twice down to 0: 2^(depth+1) - 1 calls; "r" gets 2^depth.
    static std::string treeRecursion(int depth);
    // `count` appends of 0, 1, ... to "list", then `count` look-ups by index summed into "sum".
    static std::string listAppendsAndLookups(int count);
    // A loop that never waits: counting, joining texts, a list pushed and popped, a condition, a move.
    static std::string busyScript();
    // A loop that never waits and keeps built-in reporters' numbers and texts: random numbers, a sprite's
    // edge, the length of a text.
    static std::string reporterLoop();
    // `sprites` sprites with `blocksPerSprite` blocks each in one program, one instance each.
    static std::string largeProject(int sprites, int blocksPerSprite);
    // `sprites` sprites, each with a 40 x 40 pose picture and one instance spread over the stage.
    static std::string drawnSprites(int sprites);
};
