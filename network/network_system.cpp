// Start and end of the network system, the hidden window and its pump, and
// the socket events.
#include "network/network_system.h"

#include <cstdarg>

#include "core/log.h"
#include "core/numbers.h"
#include "core/system/main_window.h"
#include "core/system/subsystems.h"
#include "network/connections.h"
#include "network/frame_transfer.h"
#include "network/operation_pumps.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace {

constexpr char WinSockClassName[] = "WinSockProc";

HandleTableSlot NetWorkSlots[NetWorkSlotCount + 1];

// A start that failed: the system stays off and the next look-up or connect tries again.
int FailStart() {
    DecreaseNetWorkLogIndent();
    return -1;
}

}  // namespace

NetWorkLimitsBlock NetWorkLimits = DefaultNetWorkLimits;
NetWorkSystemBlock NetWorkSystem;
// Full is not logged here: connect and accept log their own texts.
HandleTable NetWorkTable{
    HandleTypeNetWork, NetWorkSlotCount + 1, NetWorkSlots, HandleTableFullFails, nullptr, HandleTableLowestFree, 1};

int InitNetWorkSystem(plat::HWND parent) {
    if (NetWorkSystem.initialised) return 0;
    WriteNetWorkLog("ネットワーク関連を初期化します\n");
    IncreaseNetWorkLogIndent();
    plat::WSADATA data;
    if (plat::WSAStartup(0x0101, &data) != 0) {
        WriteNetWorkLog("WinSock.DLLが導入されていません\n");
        return FailStart();
    }
    if ((data.wVersion & 0xFF) != 1 || (data.wVersion >> 8) != 1) {
        plat::WSACleanup();
        WriteNetWorkLog("Winsock.DLLのバージョンが違います\n");
        return FailStart();
    }
    // The record table starts empty; its serial goes on counting.
    const int32_t serial = NetWorkTable.CheckCounter;
    HandleTableClear(&NetWorkTable);
    NetWorkTable.CheckCounter = serial;
    NetWorkSystem.parentWindow = parent;

    const plat::HINSTANCE instance = plat::GetModuleHandleA(nullptr);
    plat::WNDCLASSA wc = {};
    wc.lpfnWndProc = WinSockWindowProc;
    wc.hInstance = instance;
    wc.hCursor = plat::LoadCursorA(nullptr, plat::IDC_ARROW);
    wc.hbrBackground = static_cast<plat::HBRUSH>(plat::GetStockObject(plat::NULL_BRUSH));
    wc.lpszClassName = WinSockClassName;
    if (!plat::RegisterClassA(&wc)) {
        WriteNetWorkLog("ネットワーク処理用の子ウインドウクラスの登録に失敗しました\n");
        plat::WSACleanup();
        return FailStart();
    }
    const plat::HWND window = plat::CreateWindowExA(plat::WS_EX_TRANSPARENT, WinSockClassName, WinSockClassName,
                                                    plat::WS_CHILD | plat::WS_MINIMIZE, 0, 0, 0, 0,
                                                    parent ? parent : GetMainWindow(), nullptr, instance, nullptr);
    if (!window) {
        WriteNetWorkLog("ネットワーク処理用の子ウインドウの作成に失敗しました\n");
        // The class goes too, or every later start would fail to register it.
        plat::UnregisterClassA(WinSockClassName, instance);
        plat::WSACleanup();
        return FailStart();
    }
    NetWorkSystem.window = window;
    NetWorkSystem.windowDestroyed = 0;
    InitNodeList(&NetWorkSystem.listHead, &NetWorkSystem.listTail);
    NetWorkSystem.initialised = 1;
    DecreaseNetWorkLogIndent();
    WriteNetWorkLog("初期化を完了しました \n");
    return 0;
}

int StartNetWorkOnDemand() {
    if (NetWorkSystem.initialised) return 0;
    if (IsCloseRequested()) return -1;
    InitNetWorkSystem(nullptr);
    return NetWorkSystem.initialised ? 0 : -1;
}

int EndNetWorkSystem() {
    if (!NetWorkSystem.initialised) return 0;
    WriteNetWorkLog("ネットワーク関連の終了処理を行います \n");
    for (int32_t slot = 0; slot <= NetWorkListenSlot; ++slot) {
        const SocketData* sd = static_cast<const SocketData*>(HandleTableRecordAt(&NetWorkTable, slot));
        if (sd) CloseNetWorkConnection(MakeHandle(HandleTypeNetWork, slot, sd->serial));
    }
    if (NetWorkSystem.window) {
        if (plat::PostMessageA(NetWorkSystem.window, plat::WM_CLOSE, 0, 0) && !NetWorkSystem.windowDestroyed)
            ProcessNetWorkMessage(0);
    }
    // Registered again by the next start.
    plat::UnregisterClassA(WinSockClassName, plat::GetModuleHandleA(nullptr));
    NetWorkSystem = NetWorkSystemBlock{};
    HandleTableClear(&NetWorkTable);
    plat::WSACleanup();
    WriteNetWorkLog("ネットワーク関連の終了処理は完了しました\n");
    return 0;
}

int ProcessNetWorkMessage(int32_t autoClose) {
    if (!NetWorkSystem.window || !NetWorkSystem.initialised) return 0;
    if (autoClose == 1) {
        ListNode* next = nullptr;
        for (ListNode* node = NetWorkSystem.listHead.next; node && node->next; node = next) {
            next = node->next;  // closing frees the node
            SocketData* sd = static_cast<SocketData*>(node->data);
            if (sd->used && (sd->error || (!sd->connected && sd->lossAcknowledged && sd->autoClose))) {
                CloseNetWorkConnection(node->value);
                continue;
            }
            // A new round of read events: one that was put off goes first.
            sd->readServed = 0;
            if (sd->readDeferred) {
                sd->readDeferred = 0;
                plat::PostMessageA(NetWorkSystem.window, SocketNotifyMessage, sd->socket, plat::FD_READ);
            }
        }
    }
    // Only what is queued now: a socket event that a dispatch makes the
    // socket post again waits for the next pump instead of keeping this one
    // going for ever. The first look lets the socket stand-in post what it has.
    const plat::HWND window = NetWorkSystem.window;
    plat::MSG msg;
    const bool queued = plat::PeekMessageA(&msg, window, 0, 0, plat::PM_NOREMOVE);
    NotePumpResult(!queued);
    if (!queued) return 0;
    plat::PostMessageA(window, NetWorkPumpEndMessage, 0, 0);
    while (plat::PeekMessageA(&msg, window, 0, 0, plat::PM_REMOVE)) {
        if (msg.message == NetWorkPumpEndMessage) break;
        plat::TranslateMessage(&msg);
        plat::DispatchMessageA(&msg);
    }
    return 0;
}

plat::LRESULT WinSockWindowProc(plat::HWND window, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (message) {
    case plat::WM_CLOSE:
        plat::DestroyWindow(window);
        break;
    case plat::WM_DESTROY:
        NetWorkSystem.windowDestroyed = 1;
        break;
    case SocketNotifyMessage:
        return HandleNetWorkEvent(window, message, wParam, lParam);
    default:
        break;
    }
    return plat::DefWindowProcA(window, message, wParam, lParam);
}

plat::LRESULT HandleNetWorkEvent(plat::HWND, plat::UINT, plat::WPARAM wParam, plat::LPARAM lParam) {
    SocketData* sd = nullptr;
    if (NetWorkSystem.initialised) {
        for (ListNode* node = NetWorkSystem.listHead.next; node && node->next; node = node->next) {
            SocketData* candidate = static_cast<SocketData*>(node->data);
            if (candidate->socket == wParam) {
                sd = candidate;
                break;
            }
        }
    }
    if (!sd) {
        WriteNetWorkLog("通信エラー No.1\n");
        return 0;
    }
    switch (plat::WSAGETSELECTEVENT(lParam)) {
    case plat::FD_READ:
        // One receive step per framed connection between two pumps of the
        // message loop: a peer that floods must not keep the loop dispatching
        // its events. A further event waits for that pump, which posts it again.
        if (sd->framed && sd->readServed) {
            sd->readDeferred = 1;
            break;
        }
        sd->readServed = 1;
        RecvSocket(sd->node.value);
        break;
    case plat::FD_WRITE:
        SendSocket(sd->node.value);
        break;
    case plat::FD_ACCEPT:
        return AcceptNetWork();
    case plat::FD_CONNECT:
        if (plat::WSAGETSELECTERROR(lParam) == 0) sd->connected = 1;
        break;
    case plat::FD_CLOSE:
        if (plat::WSAGETSELECTERROR(lParam) != 0) sd->closedInError = 1;
        sd->connected = 0;
        sd->lossAcknowledged = 0;
        break;
    default:
        break;
    }
    return 1;
}

SocketData* GetSocketData(HandleValue handle) {
    if (!HandleFitsTable(handle, HandleTypeNetWork)) return nullptr;
    return static_cast<SocketData*>(HandleTableFind(&NetWorkTable, handle));
}

int WriteNetWorkErrorLog(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    FormatStringNV(text, sizeof text, format, args);
    va_end(args);
    return WriteLogFormat("ネットワークログ。%s[%d]", text, plat::WSAGetLastError());
}

int WriteNetWorkLog(const char* text) {
    return WriteLog(text);
}

int IncreaseNetWorkLogIndent() {
    return IncreaseLogIndent();
}

int DecreaseNetWorkLogIndent() {
    return DecreaseLogIndent();
}
