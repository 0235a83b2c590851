// The keyboard: which keys are down, the key messages of a key going down or
// up, the window system's key states by virtual key and the characters that
// TranslateMessage makes of control keys.
//
// The stand-in's keyboard is a Japanese 106-key keyboard. A key is named by
// the code DirectInput gives it there; its virtual key is the one the window
// system gives the same key, so both ways of reading the keyboard agree.
#include <mutex>

#include "platform/testing/testing.h"
#include "platform/user/user_internal.h"

namespace plat {
namespace user_detail {

namespace {

struct KeyDef {
    uint8_t code;  // DirectInput key code
    uint8_t vk;    // shared virtual key
    uint8_t side;  // left/right virtual key, or 0
};

// Every key of the keyboard.
constexpr KeyDef Keys[] = {
    {0x01, 0x1B, 0}, {0x02, '1', 0},     {0x03, '2', 0},  {0x04, '3', 0},     {0x05, '4', 0},     {0x06, '5', 0},
    {0x07, '6', 0},  {0x08, '7', 0},     {0x09, '8', 0},  {0x0A, '9', 0},     {0x0B, '0', 0},     {0x0C, 0xBD, 0},
    {0x90, 0xDE, 0}, {0x7D, 0xDC, 0},    {0x0E, 0x08, 0}, {0x0F, 0x09, 0},    {0x10, 'Q', 0},     {0x11, 'W', 0},
    {0x12, 'E', 0},  {0x13, 'R', 0},     {0x14, 'T', 0},  {0x15, 'Y', 0},     {0x16, 'U', 0},     {0x17, 'I', 0},
    {0x18, 'O', 0},  {0x19, 'P', 0},     {0x91, 0xC0, 0}, {0x1A, 0xDB, 0},    {0x1C, 0x0D, 0},    {0x1D, 0x11, 0xA2},
    {0x1E, 'A', 0},  {0x1F, 'S', 0},     {0x20, 'D', 0},  {0x21, 'F', 0},     {0x22, 'G', 0},     {0x23, 'H', 0},
    {0x24, 'J', 0},  {0x25, 'K', 0},     {0x26, 'L', 0},  {0x27, 0xBB, 0},    {0x92, 0xBA, 0},    {0x1B, 0xDD, 0},
    {0x94, 0x19, 0}, {0x2A, 0x10, 0xA0}, {0x2C, 'Z', 0},  {0x2D, 'X', 0},     {0x2E, 'C', 0},     {0x2F, 'V', 0},
    {0x30, 'B', 0},  {0x31, 'N', 0},     {0x32, 'M', 0},  {0x33, 0xBC, 0},    {0x34, 0xBE, 0},    {0x35, 0xBF, 0},
    {0x2B, 0xE2, 0}, {0x36, 0x10, 0xA1}, {0x37, 0x6A, 0}, {0x38, 0x12, 0xA4}, {0x39, 0x20, 0},    {0x3A, 0x14, 0},
    {0x3B, 0x70, 0}, {0x3C, 0x71, 0},    {0x3D, 0x72, 0}, {0x3E, 0x73, 0},    {0x3F, 0x74, 0},    {0x40, 0x75, 0},
    {0x41, 0x76, 0}, {0x42, 0x77, 0},    {0x43, 0x78, 0}, {0x44, 0x79, 0},    {0x45, 0x90, 0},    {0x46, 0x91, 0},
    {0x47, 0x67, 0}, {0x48, 0x68, 0},    {0x49, 0x69, 0}, {0x4A, 0x6D, 0},    {0x4B, 0x64, 0},    {0x4C, 0x65, 0},
    {0x4D, 0x66, 0}, {0x4E, 0x6B, 0},    {0x4F, 0x61, 0}, {0x50, 0x62, 0},    {0x51, 0x63, 0},    {0x52, 0x60, 0},
    {0x53, 0x6E, 0}, {0x57, 0x7A, 0},    {0x58, 0x7B, 0}, {0x70, 0x15, 0},    {0x79, 0x1C, 0},    {0x7B, 0x1D, 0},
    {0x9C, 0x0D, 0}, {0x9D, 0x11, 0xA3}, {0xB5, 0x6F, 0}, {0xB7, 0x2C, 0},    {0xB8, 0x12, 0xA5}, {0xC5, 0x13, 0},
    {0xC7, 0x24, 0}, {0xC8, 0x26, 0},    {0xC9, 0x21, 0}, {0xCB, 0x25, 0},    {0xCD, 0x27, 0},    {0xCF, 0x23, 0},
    {0xD0, 0x28, 0}, {0xD1, 0x22, 0},    {0xD2, 0x2D, 0}, {0xD3, 0x2E, 0},    {0xDB, 0x5B, 0},    {0xDC, 0x5C, 0},
    {0xDD, 0x5D, 0},
};

const KeyDef* FindKey(int code) {
    for (const KeyDef& k : Keys)
        if (k.code == code) return &k;
    return nullptr;
}

struct KeyboardState {
    std::mutex mutex;
    bool down[256];
    uint8_t toggled[256];  // by virtual key: bit 0 flips on every press
    void (*listener)();
};

void ResetKeyboard();

KeyboardState& Keyboard() {
    static KeyboardState* state = [] {
        testing::RegisterResetHook(ResetKeyboard);
        return new KeyboardState{};  // lives until the process ends
    }();
    return *state;
}

void ResetKeyboard() {
    KeyboardState& k = Keyboard();
    std::lock_guard<std::mutex> hold(k.mutex);
    for (bool& d : k.down) d = false;
    for (uint8_t& t : k.toggled) t = 0;
}

// A virtual key is down while any key that gives it is down (lock held).
bool VirtualKeyDownLocked(const KeyboardState& k, int vk) {
    for (const KeyDef& key : Keys)
        if ((key.vk == vk || key.side == vk) && k.down[key.code]) return true;
    return false;
}

}  // namespace

bool IsVirtualKeyDown(int vk) {
    KeyboardState& k = Keyboard();
    std::lock_guard<std::mutex> hold(k.mutex);
    return VirtualKeyDownLocked(k, vk);
}

}  // namespace user_detail

using namespace user_detail;

int VirtualKeyOfKey(int code) {
    const KeyDef* key = FindKey(code);
    return key ? key->vk : 0;
}

void PressKey(HWND focus, int code, BOOL down, BOOL repeat) {
    const KeyDef* key = FindKey(code);
    if (!key) return;
    KeyboardState& k = Keyboard();
    bool changed = false;
    bool sys = false;
    bool wasDown = false;
    {
        std::lock_guard<std::mutex> hold(k.mutex);
        wasDown = k.down[key->code];
        if (!repeat) {
            changed = wasDown != (down != 0);
            if (down && !wasDown) k.toggled[key->vk] ^= 1;
            k.down[key->code] = down != 0;
        }
        // With Alt held (and not Ctrl) keys are system keys, as Alt+Enter is.
        sys = VirtualKeyDownLocked(k, static_cast<int>(VK_MENU)) &&
              !VirtualKeyDownLocked(k, static_cast<int>(VK_CONTROL));
        if (!down && key->vk == VK_MENU) sys = true;
    }
    if (focus) {
        UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        uint32_t lParam = 1u | (static_cast<uint32_t>(key->code & 0x7F) << 16);
        if (key->code & 0x80) lParam |= 1u << 24;
        if (wasDown) lParam |= 1u << 30;
        if (!down) lParam |= 1u << 31;
        PostMessageA(focus, msg, key->vk, static_cast<LPARAM>(static_cast<int32_t>(lParam)));
    }
    void (*listener)() = nullptr;
    {
        std::lock_guard<std::mutex> hold(k.mutex);
        listener = changed ? k.listener : nullptr;
    }
    if (listener) listener();
}

void GetKeysDown(BYTE state[256]) {
    KeyboardState& k = Keyboard();
    std::lock_guard<std::mutex> hold(k.mutex);
    for (int i = 0; i < 256; ++i) state[i] = k.down[i] ? 0x80 : 0;
}

void SetKeyChangeListener(void (*listener)()) {
    KeyboardState& k = Keyboard();
    std::lock_guard<std::mutex> hold(k.mutex);
    k.listener = listener;
}

BOOL GetKeyboardState(BYTE* state) {
    if (!state) return FALSE;
    testing::NoteKeyboardRead(testing::ScriptMoment::KeyboardStateRead);
    DeliverScriptedInput(1);
    KeyboardState& k = Keyboard();
    std::lock_guard<std::mutex> hold(k.mutex);
    for (int vk = 0; vk < 256; ++vk) state[vk] = k.toggled[vk] & 1;
    for (const KeyDef& key : Keys) {
        if (!k.down[key.code]) continue;
        state[key.vk] |= 0x80;
        if (key.side) state[key.side] |= 0x80;
    }
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_RETURN) {
        PostMessageA(msg->hwnd, WM_SYSCHAR, 13, msg->lParam);
        return TRUE;
    }
    if (msg->message != WM_KEYDOWN) return FALSE;
    const bool ctrl = IsVirtualKeyDown(static_cast<int>(VK_CONTROL));
    WPARAM ch = 0;
    switch (msg->wParam) {
    case VK_BACK:
        ch = ctrl ? 0x7F : 8;
        break;
    case VK_TAB:
        ch = 9;
        break;
    case VK_RETURN:
        ch = ctrl ? 10 : 13;
        break;
    case VK_ESCAPE:
        ch = 27;
        break;
    default:
        // Printable characters come from the back end's text events.
        return FALSE;
    }
    PostMessageA(msg->hwnd, WM_CHAR, ch, msg->lParam);
    return TRUE;
}

}  // namespace plat
