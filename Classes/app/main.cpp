// Entry point. Until the application object exists, Kodara shows the engine's demo scene.
#include "engine/demo/Demo.h"

int main(int argc, char** argv) { return engine::demo::run(argc, argv); }
