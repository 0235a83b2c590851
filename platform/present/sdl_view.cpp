// The SDL2 present back end: one renderer and streaming texture for the
// window last shown in.
#include <SDL.h>

#include "platform/present/present_backend.h"
#include "platform/user/user_controls.h"

namespace plat {

namespace {

// One renderer and streaming texture for the window last shown in.
struct SdlView {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    int32_t width, height;
};

SdlView g_view;

void Drop() {
    if (g_view.texture != nullptr) SDL_DestroyTexture(g_view.texture);
    if (g_view.renderer != nullptr) SDL_DestroyRenderer(g_view.renderer);
    g_view = SdlView{};
}

// Does nothing without an SDL window behind the handle.
void ShowFrameInWindow(HWND window, const uint32_t* pixels, int32_t width, int32_t height) {
    SDL_Window* sw = GetSdlWindow(window);
    if (sw == nullptr || pixels == nullptr || width <= 0 || height <= 0) return;
    if (g_view.window != sw) {
        Drop();
        g_view.window = sw;
        g_view.renderer = SDL_GetRenderer(sw);
        if (g_view.renderer == nullptr) g_view.renderer = SDL_CreateRenderer(sw, -1, 0);
        if (g_view.renderer == nullptr) g_view.renderer = SDL_CreateRenderer(sw, -1, SDL_RENDERER_SOFTWARE);
        if (g_view.renderer == nullptr) return;
    }
    if (g_view.texture == nullptr || g_view.width != width || g_view.height != height) {
        if (g_view.texture != nullptr) SDL_DestroyTexture(g_view.texture);
        g_view.texture =
            SDL_CreateTexture(g_view.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        g_view.width = width;
        g_view.height = height;
        if (g_view.texture == nullptr) return;
    }
    SDL_UpdateTexture(g_view.texture, nullptr, pixels, width * 4);
    SDL_RenderClear(g_view.renderer);
    SDL_RenderCopy(g_view.renderer, g_view.texture, nullptr, nullptr);
    SDL_RenderPresent(g_view.renderer);
}

}  // namespace

const PresentBackend SdlPresentBackend = {.showsFrames = true, .ShowFrame = ShowFrameInWindow};

}  // namespace plat
