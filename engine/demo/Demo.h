// engine::demo: a small scene that shows what the engine does, started by the application
// until the program's own scenes exist.
#pragma once

namespace engine {
namespace demo {

int run(int argc, char** argv);

}  // namespace demo
}  // namespace engine
