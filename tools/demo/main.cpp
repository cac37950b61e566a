// Starts the engine's demo window; `--screenshot FILE` saves a picture after 60 frames and quits.
#include "engine/demo/Demo.h"

int main(int argc, char** argv) { return engine::demo::run(argc, argv); }
