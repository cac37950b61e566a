// engine::demo: a small scene in a window that shows what the engine draws (sprites, labels in
// Japanese and English, a draw node, a clipped scrolling list), started by the application until the
// program's own scenes exist. Escape or closing the window ends it. `--screenshot FILE` saves the
// window's picture as PNG after the first second and ends the demo.
#pragma once

namespace engine {
namespace demo {

int run(int argc, char** argv);

}  // namespace demo
}  // namespace engine
