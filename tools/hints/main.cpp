// Hints: the hints viewer, the companion program Kodara starts beside itself (PlatformFunctions::showHints)
// with the path of a list file, one picture path a line. It shows the pictures as pages in a window titled
// "Hints": one page at a time, fitted into the window, with arrows and a dot a page below it. The right
// arrow, a click on the right half or Space goes on, the left arrow or a click on the left half goes
// back, Escape or the window's close button ends it. Lines that are not pictures (movies) are left out;
// with no picture at all it ends at once. It sleeps between events.
//
//   Hints LIST_FILE
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 880;
constexpr int kHeight = 560;
constexpr int kStrip = 64;   // below the page: the arrows and the dots

std::vector<std::string> readList(const char* path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

void fillTriangle(SDL_Renderer* renderer, float x0, float y0, float x1, float y1, float x2, float y2,
                  SDL_Color colour) {
    const SDL_Vertex corners[3] = {{{x0, y0}, colour, {0, 0}}, {{x1, y1}, colour, {0, 0}}, {{x2, y2}, colour, {0, 0}}};
    SDL_RenderGeometry(renderer, nullptr, corners, 3, nullptr, 0);
}

void draw(SDL_Renderer* renderer, const std::vector<SDL_Texture*>& pages, size_t page) {
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    SDL_SetRenderDrawColor(renderer, 237, 232, 219, 255);
    SDL_RenderClear(renderer);

    int pictureWidth = 0;
    int pictureHeight = 0;
    SDL_QueryTexture(pages[page], nullptr, nullptr, &pictureWidth, &pictureHeight);
    const float room = static_cast<float>(std::max(1, height - kStrip));
    const float scale = std::min(static_cast<float>(width - 24) / std::max(1, pictureWidth),
                                 (room - 24) / std::max(1, pictureHeight));
    const SDL_Rect box = {static_cast<int>((width - pictureWidth * scale) / 2),
                          static_cast<int>((room - pictureHeight * scale) / 2),
                          static_cast<int>(pictureWidth * scale), static_cast<int>(pictureHeight * scale)};
    SDL_RenderCopy(renderer, pages[page], nullptr, &box);

    const SDL_Color on = {2, 182, 135, 255};
    const SDL_Color off = {190, 190, 190, 255};
    const float middle = height - kStrip / 2.0f;
    const float dotsWidth = pages.size() * 22.0f;
    for (size_t i = 0; i < pages.size(); ++i) {
        const SDL_Color colour = i == page ? on : off;
        SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255);
        const SDL_Rect dot = {static_cast<int>((width - dotsWidth) / 2 + i * 22.0f + 5), static_cast<int>(middle - 6),
                              12, 12};
        SDL_RenderFillRect(renderer, &dot);
    }
    fillTriangle(renderer, 40, middle, 62, middle - 16, 62, middle + 16, page > 0 ? on : off);
    fillTriangle(renderer, width - 40.0f, middle, width - 62.0f, middle - 16, width - 62.0f, middle + 16,
                 page + 1 < pages.size() ? on : off);
    SDL_RenderPresent(renderer);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        SDL_Log("usage: Hints LIST_FILE");
        return 2;
    }
    const std::vector<std::string> paths = readList(argv[1]);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Log("Hints: %s", SDL_GetError());
        return 1;
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    SDL_Window* window = SDL_CreateWindow("Hints", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    std::vector<SDL_Texture*> pages;
    if (renderer) {
        for (const std::string& path : paths) {
            if (SDL_Texture* texture = IMG_LoadTexture(renderer, path.c_str())) pages.push_back(texture);
        }
    }
    if (!pages.empty()) {
        SDL_ShowWindow(window);
        size_t page = 0;
        draw(renderer, pages, page);
        bool open = true;
        SDL_Event event;
        while (open && SDL_WaitEvent(&event)) {
            const size_t shown = page;
            switch (event.type) {
                case SDL_QUIT: open = false; break;
                case SDL_KEYDOWN:
                    if (event.key.keysym.sym == SDLK_ESCAPE) open = false;
                    if (event.key.keysym.sym == SDLK_RIGHT || event.key.keysym.sym == SDLK_SPACE) ++page;
                    if (event.key.keysym.sym == SDLK_LEFT && page > 0) --page;
                    break;
                case SDL_MOUSEBUTTONUP: {
                    int width = 0;
                    SDL_GetWindowSize(window, &width, nullptr);
                    if (event.button.x >= width / 2) ++page;
                    else if (page > 0) --page;
                    break;
                }
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                        draw(renderer, pages, page);
                    }
                    break;
                default: break;
            }
            page = std::min(page, pages.size() - 1);
            if (open && page != shown) draw(renderer, pages, page);
        }
    }
    for (SDL_Texture* texture : pages) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    IMG_Quit();
    SDL_Quit();
    return 0;
}
