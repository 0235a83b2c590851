// The call journal, the counters, fault names and the reset of the Direct3D
// stand-in's test state.
#include <cstdio>

#include "platform/d3d/d3d_record.h"
#include "platform/testing/testing.h"

namespace plat {

namespace {

// The number of entries kept before further calls are only counted as dropped.
constexpr size_t kDefaultCapacity = 65536;

struct JournalState {
    std::vector<d3d_testing::JournalEntry> entries;
    size_t capacity = kDefaultCapacity;
    // Counts the calls left out because the journal was full. ClearJournal and
    // ResetDirect3DControls set it back to 0.
    size_t dropped = 0;
    // Off until a test asks: a program's own run keeps no record of its calls.
    bool enabled = false;
};

d3d_testing::Counters g_counters;
// The last serial handed out. NextDeviceSerial increments it before returning, so the first device
// gets 1, and 0 is left free for entries with no device.
uint32_t g_serial = 0;

JournalState& State() {
    // A function-local static is built on its first call, so the journal works for any caller,
    // whatever order file-scope objects are initialised in.
    static JournalState state;
    return state;
}

// Whoever makes a device call links this file, and with it the reset.
struct ResetRegistrar {
    ResetRegistrar() {
        // The hook runs ResetDirect3DControls whenever the test framework resets its state.
        testing::RegisterResetHook([] { d3d_testing::ResetDirect3DControls(); });
    }
} g_resetRegistrar;

const char* CallName(d3d_testing::Call call) {
    using d3d_testing::Call;
    switch (call) {
    case Call::EnumDevices:
        return "EnumDevices";
    case Call::EnumZBufferFormats:
        return "EnumZBufferFormats";
    case Call::CreateDevice:
        return "CreateDevice";
    case Call::ReleaseDevice:
        return "ReleaseDevice";
    case Call::EnumTextureFormats:
        return "EnumTextureFormats";
    case Call::BeginScene:
        return "BeginScene";
    case Call::EndScene:
        return "EndScene";
    case Call::SetRenderTarget:
        return "SetRenderTarget";
    case Call::SetViewport:
        return "SetViewport";
    case Call::SetTransform:
        return "SetTransform";
    case Call::SetLight:
        return "SetLight";
    case Call::LightEnable:
        return "LightEnable";
    case Call::SetMaterial:
        return "SetMaterial";
    case Call::SetRenderState:
        return "SetRenderState";
    case Call::SetTextureStageState:
        return "SetTextureStageState";
    case Call::SetTexture:
        return "SetTexture";
    case Call::DrawPrimitive:
        return "DrawPrimitive";
    case Call::DrawIndexedPrimitive:
        return "DrawIndexedPrimitive";
    case Call::Load:
        return "Load";
    }
    // Any value outside the listed calls prints as "?".
    return "?";
}

}  // namespace

// Returns `result` unchanged, so each device method can return whatever it passes in here. With
// the journal off, or once it holds `capacity` entries, nothing is stored. When full, only
// `dropped` grows.
HRESULT Journal(d3d_testing::Call call, const DeviceRecord* device, HRESULT result, const JournalArgs& args) {
    JournalState& s = State();
    if (!s.enabled) return result;
    if (s.entries.size() >= s.capacity) {
        ++s.dropped;
        return result;
    }
    d3d_testing::JournalEntry e = {};
    e.call = call;
    // A null device is recorded as serial 0, which no real device ever has.
    e.device = device != nullptr ? device->serial : 0;
    e.result = result;
    e.args[0] = args.a0;
    e.args[1] = args.a1;
    e.args[2] = args.a2;
    e.args[3] = args.a3;
    e.args2[0] = args.b0;
    e.args2[1] = args.b1;
    e.args2[2] = args.b2;
    e.args2[3] = args.b3;
    e.object = args.object;
    e.object2 = args.object2;
    // Set only for the two draw calls, and only when a device was given and its scene was not
    // begun.
    e.outsideScene = (call == d3d_testing::Call::DrawPrimitive || call == d3d_testing::Call::DrawIndexedPrimitive) &&
                             device != nullptr && !device->state.inScene
                         ? 1
                         : 0;
    s.entries.push_back(e);
    return result;
}

// Consumes a fault injected under "name:number" first, then under the bare name. For example,
// "Load" with number 3 tries "Load:3" and then "Load". A negative number tries only the bare name.
bool D3dFault(const char* name, int64_t number) {
    // Most runs inject nothing: no name is built or looked up then.
    if (!testing::FaultsPending()) return false;
    if (number >= 0) {
        char full[96];
        // The full name is cut off at 95 characters.
        snprintf(full, sizeof(full), "%s:%lld", name, static_cast<long long>(number));
        if (testing::ConsumeFault(full)) return true;
    }
    return testing::ConsumeFault(name);
}

d3d_testing::Counters& D3dCounters() {
    return g_counters;
}

uint32_t NextDeviceSerial() {
    return ++g_serial;
}

namespace d3d_testing {

void SetJournalEnabled(bool on) {
    State().enabled = on;
}

bool JournalEnabled() {
    return State().enabled;
}

// Applies only to entries added after this call, since entries already stored are kept.
void SetJournalCapacity(size_t capacity) {
    State().capacity = capacity;
}

void ClearJournal() {
    JournalState& s = State();
    s.entries.clear();
    s.dropped = 0;
}

const std::vector<JournalEntry>& Journal() {
    return State().entries;
}

size_t DroppedJournalEntries() {
    return State().dropped;
}

// Objects print only as "surface" or "null", never as an address, so the same calls give the same
// text on every run. A result of 0 adds nothing. Any other result is appended in hex, as in
// "SetTexture 0 null -> 0x80004005".
std::string JournalLine(const JournalEntry& e) {
    char text[160];
    const char* name = CallName(e.call);
    const char* object = e.object != nullptr ? "surface" : "null";
    switch (e.call) {
    case Call::SetRenderState:
        snprintf(text, sizeof(text), "%s %u %u", name, e.args[0], e.args[1]);
        break;
    case Call::SetTextureStageState:
        snprintf(text, sizeof(text), "%s %u %u %u", name, e.args[0], e.args[1], e.args[2]);
        break;
    case Call::SetTexture:
        snprintf(text, sizeof(text), "%s %u %s", name, e.args[0], object);
        break;
    case Call::SetRenderTarget:
    case Call::CreateDevice:
        snprintf(text, sizeof(text), "%s %s", name, object);
        break;
    case Call::SetViewport:
        snprintf(text, sizeof(text), "%s %u %u %u %u", name, e.args[0], e.args[1], e.args[2], e.args[3]);
        break;
    case Call::SetTransform:
    case Call::SetLight:
        snprintf(text, sizeof(text), "%s %u", name, e.args[0]);
        break;
    case Call::LightEnable:
        snprintf(text, sizeof(text), "%s %u %u", name, e.args[0], e.args[1]);
        break;
    case Call::DrawPrimitive:
        snprintf(text, sizeof(text), "%s %u 0x%x %u", name, e.args[0], e.args[1], e.args[2]);
        break;
    case Call::DrawIndexedPrimitive:
        snprintf(text, sizeof(text), "%s %u 0x%x %u %u", name, e.args[0], e.args[1], e.args[2], e.args[3]);
        break;
    case Call::Load:
        // The rectangle fields print as signed values, so negative coordinates read as given.
        snprintf(text, sizeof(text), "%s %u %u %d %d %d %d", name, e.args[0], e.args[1], e.args2[0], e.args2[1],
                 e.args2[2], e.args2[3]);
        break;
    default:
        snprintf(text, sizeof(text), "%s", name);
        break;
    }
    std::string line = text;
    if (e.result != 0) {
        char result[24];
        snprintf(result, sizeof(result), " -> 0x%08x", static_cast<unsigned>(e.result));
        line += result;
    }
    return line;
}

std::vector<std::string> JournalLines() {
    // With the journal off, the result is the single line kJournalOffLine rather than an empty
    // list. This lets a test tell "nothing called" apart from "nothing recorded".
    if (!State().enabled) return {kJournalOffLine};
    std::vector<std::string> lines;
    for (const JournalEntry& e : Journal()) lines.push_back(JournalLine(e));
    return lines;
}

int CountCalls(Call call) {
    // Returns -1 while the journal is off. Calls dropped because the journal was full are never
    // counted.
    if (!State().enabled) return -1;
    int n = 0;
    for (const JournalEntry& e : Journal())
        if (e.call == call) ++n;
    return n;
}

Counters GetCounters() {
    return D3dCounters();
}

void ResetDirect3DControls() {
    JournalState& s = State();
    s.entries.clear();
    // Releases the vector's memory as well as its contents, unlike ClearJournal.
    s.entries.shrink_to_fit();
    s.dropped = 0;
    s.capacity = kDefaultCapacity;
    s.enabled = false;
    // The counters are zeroed one field at a time.
    g_counters.drawsOutsideScene = 0;
    g_counters.primitivesDrawn = 0;
    // Also puts the "custom" capability profile back to the "hal" one.
    ResetCustomProfile();
}

}  // namespace d3d_testing

}  // namespace plat
