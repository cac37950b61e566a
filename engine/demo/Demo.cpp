#include "engine/demo/Demo.h"

#include "engine/base/Log.h"

namespace engine {
namespace demo {

int run(int, char**) {
    log("Kodara engine demo: nothing to show yet");
    return 0;
}

}  // namespace demo
}  // namespace engine
