// The in-memory menu model and the toolbar window's record. Nothing is drawn.
#include <algorithm>
#include <cstring>

#include "platform/user/user_internal.h"

namespace plat {

using namespace user_detail;

namespace {

std::vector<MenuItem>* FindMenu(UserState& s, HMENU menu) {
    auto it = s.menus.find(HandleId(menu));
    return it == s.menus.end() ? nullptr : &it->second;
}

// Position of an item by position or by command id (searching submenus).
MenuItem* FindItem(UserState& s, HMENU menu, UINT item, BOOL byPosition, int depth = 0) {
    // Searching by id walks the items in order and descends into each submenu as it is met, so the
    // first match in depth-first order wins. Items that carry a submenu and separators never
    // match. The depth cap of 32 keeps a menu that is its own descendant from recursing without
    // end.
    std::vector<MenuItem>* m = FindMenu(s, menu);
    if (!m || depth > 32) return nullptr;
    // By position, only this menu's own items count and submenus are not entered; an index at or
    // past the size gives null.
    if (byPosition) return item < m->size() ? &(*m)[item] : nullptr;
    for (MenuItem& it : *m) {
        if (!(it.type & MFT_SEPARATOR) && it.id == item && !it.subMenu) return &it;
        if (it.subMenu)
            if (MenuItem* sub = FindItem(s, it.subMenu, item, FALSE, depth + 1)) return sub;
    }
    return nullptr;
}

void DestroyMenuLocked(UserState& s, HMENU menu, int depth) {
    auto it = s.menus.find(HandleId(menu));
    if (it == s.menus.end() || depth > 32) return;
    // The items are moved out before the map entry is erased, so they outlive the erase and can
    // still be walked for their submenus. A submenu that is already gone, or was reached twice, is
    // simply not found.
    std::vector<MenuItem> items;
    items.swap(it->second);
    s.menus.erase(it);
    for (MenuItem& m : items)
        if (m.subMenu) DestroyMenuLocked(s, m.subMenu, depth + 1);
}

}  // namespace

HMENU CreateMenu() {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    uintptr_t id = NewHandle(s);
    // operator[] makes an empty item list under the new id, which is what lets FindMenu recognise
    // the handle; popup menus are built the same way.
    s.menus[id];
    return MakeHandle<HMENU>(id);
}

HMENU CreatePopupMenu() {
    return CreateMenu();
}

BOOL DestroyMenu(HMENU menu) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!FindMenu(s, menu)) return FALSE;
    for (auto& [id, w] : s.windows)
        if (w->menu == menu) w->menu = nullptr;
    // Windows that show this menu lose it first, so GetMenu never hands back a destroyed handle;
    // the whole submenu tree is destroyed with it.
    DestroyMenuLocked(s, menu, 0);
    return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, const char* text) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    std::vector<MenuItem>* m = FindMenu(s, menu);
    if (!m) return FALSE;
    MenuItem item = {};
    if (flags & MF_SEPARATOR) {
        item.type = MFT_SEPARATOR;
    } else {
        item.type = MFT_STRING;
        item.text = text ? text : "";
        if (flags & MF_POPUP) {
            item.subMenu = MakeHandle<HMENU>(idOrSubMenu);
            // Checked before push_back, so a popup naming an unknown menu leaves the menu as it
            // was.
            if (!FindMenu(s, item.subMenu)) return FALSE;
        } else {
            // Command ids keep their low 16 bits only, e.g. 0x12345 is stored as 0x2345.
            item.id = static_cast<UINT>(idOrSubMenu & 0xFFFF);
        }
    }
    m->push_back(item);
    return TRUE;
}

BOOL InsertMenuItemA(HMENU menu, UINT position, BOOL, const MENUITEMINFOA* info) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    std::vector<MenuItem>* m = FindMenu(s, menu);
    if (!m || !info) return FALSE;
    MenuItem item = {};
    if (info->fMask & MIIM_TYPE) {
        item.type = info->fType;
        if (!(item.type & MFT_SEPARATOR) && info->dwTypeData) item.text = info->dwTypeData;
    }
    if (info->fMask & MIIM_STATE) item.state = info->fState;
    if (info->fMask & MIIM_ID) item.id = info->wID & 0xFFFF;
    if (info->fMask & MIIM_SUBMENU) {
        // A null submenu is accepted and stored; a non-null one must already exist.
        if (info->hSubMenu && !FindMenu(s, info->hSubMenu)) return FALSE;
        item.subMenu = info->hSubMenu;
    }
    // Position is always read as an index and clamped, e.g. position 10 into a three-item menu
    // appends at index 3.
    size_t at = std::min<size_t>(position, m->size());
    m->insert(m->begin() + static_cast<long>(at), item);
    return TRUE;
}

int GetMenuItemCount(HMENU menu) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    std::vector<MenuItem>* m = FindMenu(s, menu);
    return m ? static_cast<int>(m->size()) : -1;
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA* info) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    MenuItem* it = FindItem(s, menu, item, byPosition);
    if (!it || !info) return FALSE;
    if (info->fMask & MIIM_TYPE) {
        info->fType = it->type;
        if (!(it->type & MFT_SEPARATOR)) {
            // With a buffer, at most cch-1 characters are copied, the string is terminated and cch
            // becomes the copied count, e.g. "File" with cch 3 gives "Fi" and cch 2. Without a
            // buffer, cch reports the full length so the caller can size one. Separators leave
            // both untouched.
            if (info->dwTypeData && info->cch > 0) {
                size_t n = std::min<size_t>(it->text.size(), info->cch - 1);
                std::memcpy(info->dwTypeData, it->text.data(), n);
                info->dwTypeData[n] = '\0';
                info->cch = static_cast<UINT>(n);
            } else {
                info->cch = static_cast<UINT>(it->text.size());
            }
        }
    }
    if (info->fMask & MIIM_STATE) info->fState = it->state;
    if (info->fMask & MIIM_ID) info->wID = it->id;
    if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it->subMenu;
    return TRUE;
}

BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA* info) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    MenuItem* it = FindItem(s, menu, item, byPosition);
    if (!it || !info) return FALSE;
    // The submenu is checked before anything else is written, so an unknown submenu fails with the
    // item unchanged.
    if (info->fMask & MIIM_SUBMENU) {
        if (info->hSubMenu && !FindMenu(s, info->hSubMenu)) return FALSE;
        it->subMenu = info->hSubMenu;
    }
    if (info->fMask & MIIM_TYPE) {
        it->type = info->fType;
        // Setting the type without text, or as a separator, clears the old text.
        it->text = (!(it->type & MFT_SEPARATOR) && info->dwTypeData) ? info->dwTypeData : "";
    }
    if (info->fMask & MIIM_STATE) it->state = info->fState;
    if (info->fMask & MIIM_ID) it->id = info->wID & 0xFFFF;
    return TRUE;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    // Child windows cannot carry a menu; a null menu detaches the current one.
    if (!w || (w->style & WS_CHILD)) return FALSE;
    if (menu && !FindMenu(s, menu)) return FALSE;
    w->menu = menu;
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    return w ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd) {
    // Nothing is drawn, so this only reports whether the window exists.
    return IsWindow(hwnd);
}

void InitCommonControls() {}

namespace user_detail {

LRESULT ToolbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UserState& s = State();
    // The state lock is held for the whole message, so nothing called from here may take it again.
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    if (!w) return 0;
    ToolbarRecord& t = w->toolbar;
    switch (msg) {
    case TB_BUTTONSTRUCTSIZE:
        t.buttonStructSize = static_cast<UINT>(wParam);
        return 0;
    case TB_ADDBITMAP: {
        const TBADDBITMAP* add = reinterpret_cast<const TBADDBITMAP*>(lParam);
        if (!add) return -1;
        // wParam is the number of buttons in the bitmap; a null TBADDBITMAP gives -1.
        t.bitmapButtons = static_cast<int>(wParam);
        t.bitmapInstance = add->hInst;
        t.bitmapId = add->nID;
        return 0;
    }
    case TB_REPLACEBITMAP: {
        const TBREPLACEBITMAP* rep = reinterpret_cast<const TBREPLACEBITMAP*>(lParam);
        if (!rep) return FALSE;
        t.bitmapButtons = rep->nButtons;
        t.bitmapInstance = rep->hInstNew;
        t.bitmapId = rep->nIDNew;
        // These counters are only kept so callers can read them back through GetToolbarRecord.
        ++t.replaceCalls;
        return TRUE;
    }
    case TB_SETBITMAPSIZE:
        // Width sits in the low word and height in the high word, e.g. 0x00100018 gives width 24
        // and height 16.
        t.bitmapWidth = LOWORD(static_cast<uintptr_t>(lParam));
        t.bitmapHeight = HIWORD(static_cast<uintptr_t>(lParam));
        return TRUE;
    case TB_DELETEBUTTON:
        ++t.deleteCalls;
        return TRUE;
    case WM_SIZE: {
        // The toolbar is laid across the top of its parent's client area at the current toolbar
        // height; without a parent record its rect is left as it was.
        if (WindowRec* p = FindWindowRec(s, w->parent)) {
            RECT pc = ClientRectOnDesktop(*p);
            w->rect = {pc.left, pc.top, pc.right, pc.top + s.toolbarHeight};
        }
        return 0;
    }
    default:
        return 0;
    }
}

}  // namespace user_detail

void SetToolbarHeight(int height) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    // Negative heights become 0, and existing toolbars are resized at once, keeping their top
    // edge.
    s.toolbarHeight = height < 0 ? 0 : height;
    for (auto& [id, w] : s.windows)
        if (w->isToolbar) w->rect.bottom = w->rect.top + s.toolbarHeight;
}

BOOL GetToolbarRecord(HWND toolbar, ToolbarRecord* out) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, toolbar);
    if (!w || !w->isToolbar || !out) return FALSE;
    *out = w->toolbar;
    return TRUE;
}

// Dropped files.
HDROP CreateDropHandle(const std::vector<std::string>& names) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    uintptr_t id = NewHandle(s);
    // The names are stored under a fresh handle until DragFinish drops them.
    s.drops[id] = names;
    return MakeHandle<HDROP>(id);
}

UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.drops.find(HandleId(drop));
    if (it == s.drops.end()) return 0;
    const auto& names = it->second;
    // An index of 0xFFFFFFFF asks for the number of files instead of a name.
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(names.size());
    if (index >= names.size()) return 0;
    const std::string& n = names[index];
    // With no buffer the full length comes back, not counting the terminator. Otherwise the name
    // is cut to size-1 characters, e.g. "a.txt" into 4 bytes gives "a.t" and returns 3.
    if (!buffer || size == 0) return static_cast<UINT>(n.size());
    size_t count = std::min<size_t>(n.size(), size - 1);
    std::memcpy(buffer, n.data(), count);
    buffer[count] = '\0';
    return static_cast<UINT>(count);
}

void DragFinish(HDROP drop) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    // After this, queries on the handle return 0; an unknown handle changes nothing.
    s.drops.erase(HandleId(drop));
}

void DragAcceptFiles(HWND, BOOL) {}

}  // namespace plat
