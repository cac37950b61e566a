/*
 * Generates the benchmark projects as JSON documents and returns their folders. Small builders
 * nest the records from single calls up to whole sprites, writeProject stores the finished
 * document beside a copy of the default library, and a cache keyed by the project's parameters
 * makes repeated requests cheap. The generated folders all lie in one temporary folder, which a
 * static object creates at the first request and removes at program end, so a returned path must
 * not be used after that.
 */
#include "BenchProjects.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/textures/Image.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The temporary folder of the run, removed when the program ends.
class Scratch {
public:
    Scratch() {
        std::string pattern = fs::temp_directory_path().string() + "/kodara-bench-XXXXXX";
        // mkdtemp replaces the X's in place, so it needs a writable copy that ends in a null
        // character. When it fails, `folder` stays empty.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data())) folder = buffer.data();
    }
    ~Scratch() {
        std::error_code ignored;
        // An empty name means that no folder was made, so there is nothing to remove. The
        // error_code keeps a failed removal from throwing while the program ends.
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }
    std::string folder;
};

const std::string& scratch() {
    // Constructed at the first call, so a run that generates no project makes no temporary folder.
    static Scratch instance;
    return instance.folder;
}

// A braced list of one record, as in call("~for", {"10"}, {call(...)}), makes the record itself rather
// than a list of it: such a record is put into a list of its own.
json listOf(json records) { return records.is_object() ? json::array({std::move(records)}) : records; }

// Arguments may be plain texts or nested calls, whose results then serve as the argument.
// `children` is the body of a block such as a loop or a condition; left null, the record gets no
// "children" key at all, while an empty array would still write one.
json call(const std::string& name, json arguments = json::array(), json children = nullptr) {
    json record = {{"call", name}, {"callArgs", listOf(std::move(arguments))}};
    if (!children.is_null()) record["children"] = listOf(std::move(children));
    return record;
}

json handler(const std::string& event, json calls, json eventArguments = json::array()) {
    // The event is the first record of the program and the blocks follow it as siblings, not as
    // its children.
    json program = json::array({call(event, std::move(eventArguments))});
    for (json& record : listOf(std::move(calls))) program.push_back(std::move(record));
    return {{"attributes", {{"type", "program"}, {"x", "10"}, {"y", "10"}}}, {"program", std::move(program)}};
}

// The definition carries the "$" that calls use to name the variable, the label does not:
// variable("n") is addressed as "$n" in arguments but labelled "n".
json variable(const std::string& name) {
    return {{"attributes", {{"blockType", "defineVariable"}, {"definitionId", "$" + name}, {"label", name}}}};
}

// `programs` may be a single record, since it passes through listOf, but `instances` is stored as
// it comes and must already be an array; callers therefore spell out json::array for it.
json sprite(int index, json programs, json instances) {
    // The index counts from 0: index 4 gives the id "10000005" and the name "Sprite5". The picture
    // record shares the id, and drawnSprites derives its folder names from the same sum.
    const std::string id = std::to_string(10000001 + index);
    return {{"attributes", {{"id", id}, {"name", "Sprite" + std::to_string(index + 1)}}},
            {"images", json::array({{{"id", id}, {"sizeX", "40"}, {"sizeY", "40"}}})},
            {"programs", listOf(std::move(programs))},
            {"instances", std::move(instances)}};
}

json instanceAt(float x, float y, int z) {
    // Coordinates are stored as texts, and std::to_string writes a float with six decimals, so 400
    // becomes "400.000000".
    return {{"x", std::to_string(x)}, {"y", std::to_string(y)}, {"z", std::to_string(z)}};
}

// Writes the document with the default library beside it; the folder's path.
std::string writeProject(const std::string& name, const json& characters) {
    const std::string folder = scratch() + "/" + name;
    fs::create_directories(folder + "/include");
    // Overwriting lets a folder of the same name be written again without copy_file failing on the
    // existing library.
    fs::copy_file(BenchProjects::resourcesDirectory() + "/include/default.json", folder + "/include/default.json",
                  fs::copy_options::overwrite_existing);
    // The sprite limit is raised so that every generated instance is made.
    json document = {
        {"attributes", {{"include", json::array({"default"})}, {"maxInstances", "1000"}}},
        {"background",
         {{"attributes", {{"id", "1"}, {"name", ""}}}, {"id", "10000001"}, {"instances", json::array({instanceAt(0, 0, 0)})}}},
        {"characters", characters},
    };
    // The unnamed stream is closed at the end of this statement, so the document is flushed to
    // disk before the path is returned.
    std::ofstream(folder + "/project.json", std::ios::binary) << document.dump();
    return folder;
}

// Runs `make` only when the key is new. The key has to tell apart all parameters that change the
// project, because a hit returns the earlier folder without looking at them. The reference stays
// valid as the map grows, since std::map does not move its elements. The map has no lock, so calls
// must not overlap.
const std::string& cached(const std::string& key, const std::function<std::string()>& make) {
    static std::map<std::string, std::string> folders;
    auto found = folders.find(key);
    if (found == folders.end()) found = folders.emplace(key, make()).first;
    return found->second;
}

}  // namespace

const std::string& BenchProjects::resourcesDirectory() {
    static const std::string folder = std::string(KODARA_SOURCE_DIR) + "/resources";
    return folder;
}

std::string BenchProjects::countingLoop() {
    return cached("counting", [] {
        // "n" starts at 0 and the endless loop adds 1 per pass, with no wait in the body; the run
        // has to be limited from outside.
        json programs = {variable("n"),
                         handler("~onStart", {call("@setVariable", {"$n", "0"}),
                                              call("~loop", json::array(), {call("@addToVariable", {"$n", "1"})})})};
        return writeProject("counting", json::array({sprite(0, programs, json::array({instanceAt(400, 200, 1)}))}));
    });
}

std::string BenchProjects::recursiveFunction() {
    return cached("recursion", [] {
        // Values below 2 return themselves, and others add the results for n-1 and n-2. The loop
        // below computes fib(12) = 144 again and again, which takes 465 calls each time.
        json fib = {
            {"attributes", {{"blockType", "defineFunction"}, {"definitionId", "fib"}}},
            {"input", json::array({{{"type", "inLabel"}, {"value", "fib"}},
                                   {{"type", "inValue"}, {"value", "$_n"}, {"label", "n"}, {"default", "1"}}})},
            {"program",
             json::array({call("~if", {call("@lt", {"$_n", "2"})}, {call("@return", {"$_n"})}),
                          call("@return", {call("@add", {call("fib", {call("@sub", {"$_n", "1"})}),
                                                         call("fib", {call("@sub", {"$_n", "2"})})})})})},
        };
        json programs = {variable("r"), fib,
                         handler("~onStart", {call("~loop", json::array(),
                                                   {call("@setVariable", {"$r", call("fib", {"12"})})})})};
        return writeProject("recursion", json::array({sprite(0, programs, json::array({instanceAt(400, 200, 1)}))}));
    });
}

std::string BenchProjects::listSorting() {
    return cached("lists", [] {
        json build = call("~for", {"100"}, {call("@pushBackArray", {call("@random", {"1", "1000"}), "$list"})});
        // Every pass empties the list before refilling it, so each sort works on 100 fresh random
        // numbers instead of an ever longer, partly sorted list.
        json programs = {variable("list"),
                         handler("~onStart", {call("~loop", json::array(),
                                                   {call("@evalVariable", {"$list", "[]"}), build,
                                                    call("@sortArray", {"$list", "asc"})})})};
        return writeProject("lists", json::array({sprite(0, programs, json::array({instanceAt(400, 200, 1)}))}));
    });
}

std::string BenchProjects::movingSprites(int sprites, bool waitEachFrame) {
    // The "w" separates the waiting variant from the other one with the same number of sprites.
    // The key doubles as the folder name, so the two do not overwrite each other.
    const std::string key = "moving" + std::to_string(sprites) + (waitEachFrame ? "w" : "");
    return cached(key, [sprites, waitEachFrame, key] {
        json body = {call("@forwardN", {"3"}), call("@bounceAtEdge"), call("@bounceAtHit")};
        if (waitEachFrame) body.push_back(call("@sleep", {"0"}));
        json programs = {handler("~onStart", {call("@setVariable", {"$angle", call("@random", {"0", "359"})}),
                                              call("~loop", json::array(), body)})};
        json instances = json::array();
        for (int i = 0; i < sprites; ++i) {
            // Rows of 20, 38 apart across and 26 apart in height; the integer division picks the
            // row. Sprite 45 lies at x = 20 + 5 * 38 = 210, y = 20 + 2 * 26 = 72, with z = 46.
            instances.push_back(instanceAt(20.0f + float(i % 20) * 38, 20.0f + float(i / 20) * 26, i + 1));
        }
        return writeProject(key, json::array({sprite(0, programs, instances)}));
    });
}

std::string BenchProjects::countTo(int count) {
    return cached("count" + std::to_string(count), [count] {
        // No endless loop here: the script finishes by itself with "n" equal to `count`, which
        // lets a benchmark run it to the end and check the result.
        json programs = {variable("n"),
                         handler("~onStart", {call("@setVariable", {"$n", "0"}),
                                              call("~for", {std::to_string(count)},
                                                   {call("@addToVariable", {"$n", "1"})})})};
        return writeProject("count" + std::to_string(count), json::array({sprite(0, programs, json::array({instanceAt(400, 200, 1)}))}));
    });
}

std::string BenchProjects::treeRecursion(int depth) {
    return cached("tree" + std::to_string(depth), [depth] {
        // Both recursive calls pass n-1, and n below 1 returns 1. For depth 2 the two calls of
        // tree(1) make four calls of tree(0), so the result is 4 after 1 + 2 + 4 = 7 calls.
        json tree = {
            {"attributes", {{"blockType", "defineFunction"}, {"definitionId", "tree"}}},
            {"input", json::array({{{"type", "inLabel"}, {"value", "tree"}},
                                   {{"type", "inValue"}, {"value", "$_n"}, {"label", "n"}, {"default", "1"}}})},
            {"program",
             json::array({call("~if", {call("@lt", {"$_n", "1"})}, {call("@return", {"1"})}),
                          call("@return", {call("@add", {call("tree", {call("@sub", {"$_n", "1"})}),
                                                         call("tree", {call("@sub", {"$_n", "1"})})})})})},
        };
        json programs = {variable("r"), tree,
                         handler("~onStart", {call("@setVariable", {"$r", call("tree", {std::to_string(depth)})})})};
        return writeProject("tree" + std::to_string(depth), json::array({sprite(0, programs, json::array({instanceAt(400, 200, 1)}))}));
    });
}

std::string BenchProjects::listAppendsAndLookups(int count) {
    return cached("appends" + std::to_string(count), [count] {
        const std::string times = std::to_string(count);
        // "$i" first supplies the appended values and, set back to 0, then serves as the index, so
        // the item at index i is i itself. With a count of 5 the sum ends as 0 + 1 + 2 + 3 + 4 =
        // 10.
        json programs = {
            variable("list"), variable("i"), variable("item"), variable("sum"),
            handler("~onStart",
                    {call("@evalVariable", {"$list", "[]"}), call("@setVariable", {"$i", "0"}),
                     call("~for", {times}, {call("@pushBackArray", {"$i", "$list"}), call("@addToVariable", {"$i", "1"})}),
                     call("@setVariable", {"$i", "0"}), call("@setVariable", {"$sum", "0"}),
                     call("~for", {times},
                          {call("@setVariable", {"$item", call("@getValueForKey", {"$list", "$i"})}),
                           call("@addToVariable", {"$sum", "$item"}), call("@addToVariable", {"$i", "1"})})})};
        return writeProject("appends" + times, json::array({sprite(0, programs, json::array({instanceAt(400, 200, 1)}))}));
    });
}

std::string BenchProjects::reporterLoop() {
    return cached("reporters", [] {
        // Each variable is overwritten on every pass, so nothing accumulates from pass to pass.
        // The length is taken of the number just drawn: 1000 gives 4.
        json programs = {
            variable("n"), variable("x"), variable("t"),
            handler("~onStart",
                    {call("~loop", json::array(),
                          {call("@setVariable", {"$n", call("@random", {"1", "1000"})}),
                           call("@setVariable", {"$x", call("@characterLeft")}),
                           call("@setVariable", {"$t", call("@strlen", {"$n"})})})})};
        return writeProject("reporters", json::array({sprite(0, programs, json::array({instanceAt(400, 200, 1)}))}));
    });
}

std::string BenchProjects::busyScript() {
    return cached("busy", [] {
        // Each pushed value is popped in the same pass, so the list does not grow however long the
        // script runs. The move happens when n modulo 7 is 4, 5 or 6, that is in three passes out
        // of seven.
        json programs = {
            variable("n"), variable("t"), variable("list"),
            handler("~onStart",
                    {call("@evalVariable", {"$list", "[]"}), call("@setVariable", {"$n", "0"}),
                     call("~loop", json::array(),
                          {call("@addToVariable", {"$n", "1"}), call("@setVariable", {"$t", call("@cat", {"n=", "$n"})}),
                           call("@pushBackArray", {call("@mult", {"$n", "2"}), "$list"}), call("@popBackArray", {"$list"}),
                           call("~if", {call("@gt", {call("@mod", {"$n", "7"}), "3"})}, {call("@forwardN", {"1"})})})})};
        return writeProject("busy", json::array({sprite(0, programs, json::array({instanceAt(400, 200, 1)}))}));
    });
}

std::string BenchProjects::largeProject(int sprites, int blocksPerSprite) {
    return cached("large" + std::to_string(sprites) + "x" + std::to_string(blocksPerSprite), [=] {
        json characters = json::array();
        for (int i = 0; i < sprites; ++i) {
            json calls = json::array();
            // Starts at 1 because the event record counts as the first block. With 4 blocks per
            // sprite the program is the event, a forward of 1, a move to 100, 200 and a forward of
            // 3.
            for (int b = 1; b < blocksPerSprite; ++b) {
                calls.push_back(b % 2 ? call("@forwardN", {std::to_string(b)}) : call("@moveTo", {"100", "200"}));
            }
            const json instance = instanceAt(float(i % 20) * 40, float(i / 20) * 40, i + 1);
            characters.push_back(sprite(i, {handler("~onStart", calls)}, json::array({instance})));
        }
        return writeProject("large" + std::to_string(sprites), characters);
    });
}

std::string BenchProjects::drawnSprites(int sprites) {
    return cached("drawn" + std::to_string(sprites), [sprites] {
        json characters = json::array();
        for (int i = 0; i < sprites; ++i) {
            const json instance = instanceAt(20.0f + float(i % 20) * 40, 20.0f + float(i / 20) * 40, i + 1);
            characters.push_back(sprite(i, json::array(), json::array({instance})));
        }
        // The project is written first because the pictures go into the folder it returns.
        const std::string folder = writeProject("drawn" + std::to_string(sprites), characters);
        std::vector<unsigned char> pixels(40 * 40 * 4);
        for (int i = 0; i < sprites; ++i) {
            for (size_t p = 0; p < pixels.size(); p += 4) {
                // The casts keep values modulo 256: sprite 7 gets 259 - 256 = 3 here. As 37 is
                // odd, this byte alone differs between any two of the first 256 sprites, so no two
                // of their pictures are the same. The last byte makes every pixel opaque.
                pixels[p] = static_cast<unsigned char>(i * 37);
                pixels[p + 1] = static_cast<unsigned char>(255 - i);
                pixels[p + 2] = static_cast<unsigned char>((p / 4) % 256);
                pixels[p + 3] = 255;
            }
            const std::string poseFolder = folder + "/characters/" + std::to_string(10000001 + i);
            // writeProject makes no "characters" folder, so the whole path has to be created
            // before the picture is saved.
            fs::create_directories(poseFolder);
            engine::Image image;
            if (image.initWithRawData(pixels.data(), pixels.size(), 40, 40, 8)) image.saveToFile(poseFolder + "/image.png", false);
        }
        return folder;
    });
}
