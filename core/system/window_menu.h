#pragma once
// The window menu (with automatic showing in full screen), its flat item
// table, the chosen-command list and the toolbar made from one bitmap.
#include <cstdint>

#include "core/system_state.h"
#include "platform/user/user_types.h"

int EnableWindowMenu(int32_t enable);
int ShowWindowMenu(int32_t show);
int IsWindowMenuShown();
int IsWindowMenuWanted();
int IsWindowMenuEnabled();
int UpdateAutoMenu();
int CollectMenuItems(plat::HMENU menu);
// 0, 1 for a separator, -1 on failure. The text goes to a shared 128-byte buffer.
int ReadMenuItemInfo(plat::HMENU menu, int32_t position, plat::MENUITEMINFOA* info);
int SearchMenuItem(const char* name, int32_t id, plat::HMENU menu, plat::HMENU* outMenu, int32_t* outPosition);
int AddMenuItemRecord(plat::HMENU menu, int32_t position, int32_t id, const char* name);
int RemoveMenuItemRecord(const char* name, int32_t id);
MenuItemRecord* FindMenuItemRecord(const char* name, int32_t id);
int32_t FindUnusedMenuItemId();
plat::HMENU GetOrCreateSubMenu(const char* name, int32_t id);
int LookupMenuItemName(int32_t id, char* out);  // out: 128 bytes
// WM_COMMAND of the window menu.
int HandleMenuCommand(int32_t id);

int CreateToolBarFromBitmap(const char* fileName, int32_t buttonCount);
int RemoveToolBarButtons();
int FindToolBarButton(int32_t id);
