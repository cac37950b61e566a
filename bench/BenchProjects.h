// BenchProjects: the project folders the benchmarks run, generated into a temporary folder that lives
// as long as the program: small programs for the interpreter (a counting loop, a recursive user
// function, list building and sorting, sprites moving and colliding) and large projects for loading,
// saving and drawing. Every folder carries the default library in its "include/" folder.
#pragma once
#include <string>

class BenchProjects {
public:
    static const std::string& resourcesDirectory();

    static std::string countingLoop();
    static std::string recursiveFunction();
    static std::string listSorting();
    static std::string movingSprites(int sprites);
    // `sprites` sprites with `blocksPerSprite` blocks each in one program, one instance each.
    static std::string largeProject(int sprites, int blocksPerSprite);
    // `sprites` sprites, each with a 40 x 40 pose picture and one instance spread over the stage.
    static std::string drawnSprites(int sprites);
};
