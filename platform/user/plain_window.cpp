#include "platform/user/user.h"
#include "platform/user/user_controls.h"

namespace plat {

namespace {

LRESULT PlainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

HWND CreatePlainWindow(const char* className, int width, int height) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PlainWindowProc;
    wc.lpszClassName = className;
    RegisterClassA(&wc);  // a second registration of the same name fails harmlessly
    return CreateWindowExA(0, className, className, 0, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace plat
