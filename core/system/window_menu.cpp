// The window menu and the toolbar. Both stay unused unless a caller sets them up.
#include "core/system/window_menu.h"

#include "core/bytes.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/system/main_window.h"
#include "core/system/subsystems.h"
#include "platform/user/user.h"

namespace {

// Recursion stops past depth 32, so levels 0 through 32 are walked. A deeper submenu is treated as
// empty (0), not as an error.
constexpr int32_t MaxMenuDepth = 32;

// The toolbar's button record as the 32-bit toolbar control lays it out.
constexpr int32_t ToolBarButtonRecordSize = 20;

// ReadMenuItemInfo writes each item's text here. The text is valid only until the next read, so
// callers must use or copy it at once.
char MenuTextBuffer[MenuItemNameSize];

// Both tables refer to the previous menu. EnableWindowMenu empties them whenever the menu is
// created or destroyed.
void EmptyMenuTables() {
    SystemState.MenuItemCount = 0;
    SystemState.ChosenCommandCount = 0;
}

// Walks the menu depth-first and records each non-separator item before its submenu, so records
// come out in pre-order. A failed GetMenuItemCount (-1) runs no iterations and counts as an empty
// menu. A failed item read aborts the whole walk with -1.
int CollectInto(plat::HMENU menu, int depth) {
    if (depth > MaxMenuDepth) return 0;
    const int count = plat::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        plat::MENUITEMINFOA info;
        const int r = ReadMenuItemInfo(menu, i, &info);
        if (r < 0) return -1;
        if (r == 1) continue;
        // Items beyond MaxMenuItems are left unrecorded, but their submenus are still walked, so
        // read errors deeper down are still reported.
        if (SystemState.MenuItemCount < MaxMenuItems)
            AddMenuItemRecord(menu, i, static_cast<int32_t>(info.wID), MenuTextBuffer);
        if (info.hSubMenu && CollectInto(info.hSubMenu, depth + 1) < 0) return -1;
    }
    return 0;
}

// Matches by text when name is non-null, otherwise by id. It gives 1 for the first match in
// pre-order, 0 for none, and -1 on a platform failure.
int SearchIn(const char* name, int32_t id, plat::HMENU menu, plat::HMENU* outMenu, int32_t* outPosition, int depth) {
    if (depth > MaxMenuDepth) return 0;
    const int count = plat::GetMenuItemCount(menu);
    if (count < 0) return -1;
    for (int i = 0; i < count; ++i) {
        plat::MENUITEMINFOA info;
        const int r = ReadMenuItemInfo(menu, i, &info);
        if (r < 0) return -1;
        if (r == 1) continue;
        // StrDiffers gives 0 for equal strings. The text compared is what ReadMenuItemInfo just
        // put in MenuTextBuffer.
        const bool match = name ? StrDiffers(MenuTextBuffer, name) == 0 : static_cast<int32_t>(info.wID) == id;
        if (match) {
            if (outMenu) *outMenu = menu;
            if (outPosition) *outPosition = i;
            return 1;
        }
        if (info.hSubMenu) {
            const int sub = SearchIn(name, id, info.hSubMenu, outMenu, outPosition, depth + 1);
            // A nonzero result, whether found or error, ends the search at once and is passed up
            // unchanged.
            if (sub != 0) return sub;
        }
    }
    return 0;
}

}  // namespace

// The menu shows only with a window, when it is enabled and not hidden. Windowed mode is enough;
// full screen additionally needs the always-shown or auto-shown flag.
int IsWindowMenuShown() {
    return SystemState.MainWindow && SystemState.MenuEnabled && !SystemState.MenuHidden &&
                   (SystemState.MenuAlwaysShown || SystemState.WindowModeFlag || SystemState.MenuAutoShown)
               ? 1
               : 0;
}
int IsWindowMenuWanted() {
    return SystemState.MenuHidden == 0 ? 1 : 0;
}
int IsWindowMenuEnabled() {
    return SystemState.MenuEnabled;
}

int ShowWindowMenu(int32_t show) {
    if (!SystemState.MenuEnabled) return 0;
    // The hidden flag is recorded even without a window, so the wanted state holds once the window
    // exists.
    SystemState.MenuHidden = show == 0 ? 1 : 0;
    if (!SystemState.MainWindow) return 0;
    const int s = IsWindowMenuShown();
    // MenuShownState caches what was last applied, so the window is touched only when the computed
    // state changes.
    if (s != SystemState.MenuShownState) {
        plat::SetMenu(SystemState.MainWindow, s ? SystemState.WindowMenu : nullptr);
        // In windowed mode adding or removing the menu bar changes the non-client area, so the
        // style and size are reapplied.
        if (SystemState.WindowModeFlag) ApplyWindowStyle();
        plat::DrawMenuBar(SystemState.MainWindow);
        SystemState.MenuShownState = s;
    }
    return 0;
}

// Disabling hides the menu before destroying it, so the window never keeps a destroyed menu.
// Enabling resets MenuShownState to 0 so the following ShowWindowMenu(1) sees a change and
// attaches the menu.
int EnableWindowMenu(int32_t enable) {
    if (SystemState.MenuEnabled == enable) return 0;
    if (!enable) {
        if (SystemState.WindowMenu) {
            ShowWindowMenu(0);
            plat::DestroyMenu(SystemState.WindowMenu);
            SystemState.WindowMenu = nullptr;
        }
        SystemState.MenuEnabled = 0;
    } else {
        if (!SystemState.WindowMenu) {
            SystemState.WindowMenu = plat::CreateMenu();
            if (!SystemState.WindowMenu) return -1;
        }
        SystemState.MenuEnabled = 1;
        SystemState.MenuShownState = 0;
        ShowWindowMenu(1);
    }
    // Both directions empty the record and chosen-command tables, since they referred to the old
    // menu.
    EmptyMenuTables();
    return 0;
}

int UpdateAutoMenu() {
    // Auto-showing applies only in full screen; in windowed mode the menu follows
    // IsWindowMenuShown alone.
    if (SystemState.WindowModeFlag) return 0;
    int32_t y = 0;
    GetMouseClientPos(nullptr, &y);
    // The menu auto-shows while the mouse is in the top 60 client pixels: y=59 gives 1, y=60 gives
    // 0.
    SystemState.MenuAutoShown = y < 60 ? 1 : 0;
    Subsystems.SetGdiFlipMode(Subsystems.GetGdiFlipModeRequest());
    SetMouseCursorVisible(GetMouseVisibleFlag());
    // Passing the wanted state keeps MenuHidden as it was. The call only re-evaluates
    // IsWindowMenuShown with the new auto-shown flag.
    ShowWindowMenu(IsWindowMenuWanted());
    return 0;
}

// The first query asks only for the type, to spot separators (result 1) without reading text. The
// second fills id, state, submenu and text into MenuTextBuffer. The result is 0 on success and -1
// if either query fails.
int ReadMenuItemInfo(plat::HMENU menu, int32_t position, plat::MENUITEMINFOA* info) {
    FillBytes(info, 0, sizeof *info);
    info->cbSize = sizeof *info;
    info->fMask = plat::MIIM_TYPE;
    if (!plat::GetMenuItemInfoA(menu, static_cast<plat::UINT>(position), plat::TRUE, info)) return -1;
    if (info->fType & plat::MFT_SEPARATOR) return 1;
    // The structure is zeroed again so no field from the first query is taken as input to the
    // second.
    FillBytes(info, 0, sizeof *info);
    info->cbSize = sizeof *info;
    info->fMask = plat::MIIM_STATE | plat::MIIM_ID | plat::MIIM_SUBMENU | plat::MIIM_TYPE;
    info->dwTypeData = MenuTextBuffer;
    info->cch = sizeof MenuTextBuffer;
    return plat::GetMenuItemInfoA(menu, static_cast<plat::UINT>(position), plat::TRUE, info) ? 0 : -1;
}

int CollectMenuItems(plat::HMENU menu) {
    return CollectInto(menu, 0);
}

int SearchMenuItem(const char* name, int32_t id, plat::HMENU menu, plat::HMENU* outMenu, int32_t* outPosition) {
    if (!SystemState.MenuEnabled) return -1;
    return SearchIn(name, id, menu, outMenu, outPosition, 0);
}

// The position is stored as int16 and the id as uint16. An id of 70000 is therefore stored, and
// later found, as 4464.
int AddMenuItemRecord(plat::HMENU menu, int32_t position, int32_t id, const char* name) {
    if (SystemState.MenuItemCount >= MaxMenuItems) return -1;
    MenuItemRecord& r = SystemState.MenuItems[SystemState.MenuItemCount++];
    r.menu = menu;
    r.position = static_cast<int16_t>(position);
    r.id = static_cast<uint16_t>(id);
    StrCopyN(r.name, sizeof r.name, name ? name : "");
    return 0;
}

// A linear scan that returns the first match. Ids are truncated to uint16 the same way
// AddMenuItemRecord stores them.
MenuItemRecord* FindMenuItemRecord(const char* name, int32_t id) {
    for (int32_t i = 0; i < SystemState.MenuItemCount; ++i) {
        MenuItemRecord& r = SystemState.MenuItems[i];
        if (name ? StrDiffers(r.name, name) == 0 : r.id == static_cast<uint16_t>(id)) return &r;
    }
    return nullptr;
}

int RemoveMenuItemRecord(const char* name, int32_t id) {
    MenuItemRecord* r = FindMenuItemRecord(name, id);
    if (!r) return -1;
    // The later records shift down one place. With 5 records, removing index 1 moves 3 records.
    const int32_t index = static_cast<int32_t>(r - SystemState.MenuItems);
    MoveBytes(r, r + 1, sizeof(MenuItemRecord) * static_cast<size_t>(SystemState.MenuItemCount - index - 1));
    --SystemState.MenuItemCount;
    return 0;
}

int32_t FindUnusedMenuItemId() {
    // The id is uint16, so it wraps from 65535 to 0 and the loop can reach every value.
    uint16_t id = static_cast<uint16_t>(SystemState.MenuItemCount);
    // At most 128 ids are taken, so a free one is found within 129 steps.
    for (int tries = 0; tries <= 65536; ++tries, ++id)
        if (!FindMenuItemRecord(nullptr, id)) return id;
    return -1;
}

// Gives the item's existing submenu, or attaches a new empty one. If attaching fails the new menu
// is destroyed and null is returned.
plat::HMENU GetOrCreateSubMenu(const char* name, int32_t id) {
    MenuItemRecord* r = FindMenuItemRecord(name, id);
    if (!r) return nullptr;
    plat::MENUITEMINFOA info;
    // A separator also fails here, since ReadMenuItemInfo then gives 1.
    if (ReadMenuItemInfo(r->menu, r->position, &info) != 0) return nullptr;
    if (info.hSubMenu) return info.hSubMenu;
    plat::HMENU sub = plat::CreateMenu();
    if (!sub) return nullptr;
    plat::MENUITEMINFOA set = {};
    set.cbSize = sizeof set;
    set.fMask = plat::MIIM_SUBMENU;
    set.hSubMenu = sub;
    if (!plat::SetMenuItemInfoA(r->menu, static_cast<plat::UINT>(r->position), plat::TRUE, &set)) {
        plat::DestroyMenu(sub);
        return nullptr;
    }
    return sub;
}

int LookupMenuItemName(int32_t id, char* out) {
    MenuItemRecord* r = FindMenuItemRecord(nullptr, id);
    if (!r || !out) return -1;
    plat::MENUITEMINFOA info;
    // The text comes from the live menu through MenuTextBuffer, not from the stored record name. A
    // separator or failed read gives -1.
    if (ReadMenuItemInfo(r->menu, r->position, &info) != 0) return -1;
    StrCopyN(out, MenuItemNameSize, MenuTextBuffer);
    return 0;
}

// Both callbacks run for every command. The name callback gets an empty name when the lookup
// fails. The id is then queued once; a duplicate or a full list leaves the queue unchanged.
int HandleMenuCommand(int32_t id) {
    if (SystemState.MenuCallback) SystemState.MenuCallback(id);
    if (SystemState.MenuNameCallback) {
        char name[MenuItemNameSize] = "";
        LookupMenuItemName(id, name);
        SystemState.MenuNameCallback(name, id);
    }
    if (SystemState.ChosenCommandCount >= MaxChosenCommands) return 0;
    for (int32_t i = 0; i < SystemState.ChosenCommandCount; ++i)
        if (SystemState.ChosenCommands[i] == id) return 0;
    SystemState.ChosenCommands[SystemState.ChosenCommandCount++] = id;
    return 0;
}

int RemoveToolBarButtons() {
    if (!SystemState.ToolBarExists) return -1;
    for (int32_t i = 0; i < SystemState.ToolBarButtonCount; ++i)
        plat::SendMessageA(SystemState.ToolBarWindow, plat::TB_DELETEBUTTON, 0, 0);
    SystemState.ToolBarButtonCount = 0;
    return 0;
}

int FindToolBarButton(int32_t id) {
    if (!SystemState.ToolBarExists) return -1;
    // The scan is bounded by both the count and the array size, and gives the index of the first
    // match.
    for (int32_t i = 0; i < SystemState.ToolBarButtonCount && i < MaxToolBarButtons; ++i)
        if (SystemState.ToolBarButtons[i].type != 3 && SystemState.ToolBarButtons[i].id == id) return i;
    return -1;
}

// Works only in windowed mode. A null file name tears the toolbar down. Otherwise the bitmap
// becomes the button strip, creating the toolbar the first time and replacing its bitmap
// afterwards.
int CreateToolBarFromBitmap(const char* fileName, int32_t buttonCount) {
    if (!SystemState.WindowModeFlag) return 0;
    if (!fileName && !SystemState.ToolBarExists) return 0;
    if (fileName && buttonCount <= 0) return -1;  // the picture width is divided by the count
    RemoveToolBarButtons();
    if (!fileName) {
        plat::DestroyWindow(SystemState.ToolBarWindow);
        Subsystems.DeleteDIBGraph(SystemState.ToolBarBitmap);
        SystemState.ToolBarWindow = nullptr;
        SystemState.ToolBarBitmap = nullptr;
        SystemState.ToolBarExists = 0;
        FitWindowToScreen();
        return 0;
    }
    int32_t w = 0, h = 0, bits = 0;
    const uint8_t* pixels = nullptr;
    plat::HBITMAP bmp = Subsystems.CreateDIBGraphFromFile(fileName, &w, &h, &bits, &pixels);
    if (!bmp) {
        WriteLog("ツールバーのボタン用のビットマップファイルの読み込みに失敗しました\n");
        return -1;
    }
    if (!SystemState.ToolBarExists) {
        plat::InitCommonControls();
        plat::HWND tb = plat::CreateWindowExA(0, "ToolbarWindow32", nullptr, plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, 0,
                                              0, SystemState.MainWindow, nullptr, SystemState.InstanceHandle, nullptr);
        if (!tb) {
            Subsystems.DeleteDIBGraph(bmp);
            WriteLog("ツールバーウインドウの作成に失敗しました\n");
            return -1;
        }
        SystemState.ToolBarWindow = tb;
        // The toolbar control needs the button record size before any bitmap or button is added.
        plat::SendMessageA(tb, plat::TB_BUTTONSTRUCTSIZE, ToolBarButtonRecordSize, 0);
        SystemState.ToolBarExists = 1;
        plat::TBADDBITMAP add = {nullptr, reinterpret_cast<plat::UINT_PTR>(bmp)};
        plat::SendMessageA(tb, plat::TB_ADDBITMAP, static_cast<plat::WPARAM>(buttonCount),
                           reinterpret_cast<plat::LPARAM>(&add));
        SystemState.ToolBarBitmap = bmp;
        SystemState.ToolBarButtonCount = 0;
    } else {
        plat::TBREPLACEBITMAP rep = {nullptr, reinterpret_cast<plat::UINT_PTR>(SystemState.ToolBarBitmap), nullptr,
                                     reinterpret_cast<plat::UINT_PTR>(bmp), buttonCount};
        plat::SendMessageA(SystemState.ToolBarWindow, plat::TB_REPLACEBITMAP, 0, reinterpret_cast<plat::LPARAM>(&rep));
        // The old bitmap is deleted only after the toolbar has been switched to the new one.
        Subsystems.DeleteDIBGraph(SystemState.ToolBarBitmap);
        SystemState.ToolBarBitmap = bmp;
    }
    // Each button is one equal slice of the picture. A 160x16 bitmap with 5 buttons gives 32x16
    // buttons.
    plat::SendMessageA(SystemState.ToolBarWindow, plat::TB_SETBITMAPSIZE, 0, plat::MAKELPARAM(w / buttonCount, h));
    SelectWindowStyle(6);
    // The window is refitted so the client area accounts for the toolbar.
    FitWindowToScreen();
    return 0;
}
