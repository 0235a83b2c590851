// The filter graph and multimedia stream objects: creation through COM,
// reference counts, opening the file, the stream state and clock, seeking.
#include <cstring>
#include <new>
#include <string>

#include "platform/dshow/dshow_internal.h"
#include "platform/dshow/dshow_testing.h"
#include "platform/kernel/path_mapping.h"
#include "platform/kernel/system_info.h"
#include "platform/kernel/threads.h"
#include "platform/testing/clock.h"
#include "platform/testing/faults.h"

namespace plat {

namespace dshow {

bool Fault(const char* name) {
    return testing::ConsumeFault(name);
}

// A function-local static, so it is initialized on first use whatever the order of static
// initialization of the files.
int& LiveObjects() {
    static int live = 0;
    return live;
}

namespace {

// Calls by method name; the names are the few methods the stand-in has.
struct CallTally {
    const char* method;
    int count;
};
constexpr int MaxTallies = 64;
CallTally g_tallies[MaxTallies];
int g_callTotal = 0;

}  // namespace

// Each call counts in the total. A name takes the first empty slot when it is not already there;
// once all 64 slots hold other names it counts only in the total. The stored pointer is the
// caller's, so names must live as long as the program, as literals do.
void CountCall(const char* method) {
    ++g_callTotal;
    for (CallTally& t : g_tallies) {
        if (t.method == nullptr) t.method = method;
        if (std::strcmp(t.method, method) == 0) {
            ++t.count;
            return;
        }
    }
}

// Running, the time is baseTime plus the nanoseconds since runStart in 100-ns units: baseTime
// 5,000,000 and 2,000,000,000 ns later gives 25,000,000. A clock reading before runStart counts as
// no time run.
STREAM_TIME StreamTime(const MovieStreamRecord* m) {
    if (m->running == 0) return m->baseTime;
    const uint64_t now = testing::ClockPeekNanoseconds();
    const uint64_t ran = now > m->runStartNanoseconds ? now - m->runStartNanoseconds : 0;
    return m->baseTime + static_cast<STREAM_TIME>(ran / 100);
}

// Every state query, GetTime and Pause pass through here, so a waiting update completes and the
// sound ring is refilled whenever the program looks at the stream.
void ServiceStream(MovieStreamRecord* m) {
    // The pending update completes only while running and once the decoded frame ahead is due on
    // the stream clock.
    if (m->pendingSample != nullptr && m->running != 0 && m->haveAhead != 0 && m->ahead.time <= StreamTime(m)) {
        SampleRecord* sample = m->pendingSample;
        HANDLE event = m->pendingEvent;
        // The pending fields are cleared before the frame is shown and the event signalled, so the
        // record no longer names this sample afterwards.
        m->pendingSample = nullptr;
        m->pendingEvent = nullptr;
        PresentDueFrame(m, sample);
        SetEvent(event);
    }
    FeedSound(m);
}

}  // namespace dshow

namespace {

using dshow::Fault;

// Stops the clock where it stands.
void StopClock(MovieStreamRecord* m) {
    // baseTime must be read through StreamTime before running is cleared, since StreamTime returns
    // baseTime alone when stopped.
    if (m->running == 0) return;
    m->baseTime = dshow::StreamTime(m);
    m->running = 0;
    dshow::StopSound(m);
}

// The four graph interfaces share one record and one reference count; each interface handed out
// adds one reference to it. The fault names make the optional interfaces unavailable.
HRESULT GraphFacet(GraphRecord* g, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IGraphBuilder) {
        *out = &g->builder;
    } else if (iid == IID_IMediaControl) {
        if (Fault("QueryInterface:IMediaControl")) return E_NOINTERFACE;
        *out = &g->control;
    } else if (iid == IID_IMediaSeeking) {
        if (Fault("QueryInterface:IMediaSeeking")) return E_NOINTERFACE;
        *out = &g->seeking;
    } else if (iid == IID_IBasicAudio) {
        if (Fault("QueryInterface:IBasicAudio")) return E_NOINTERFACE;
        *out = &g->audio;
    } else {
        return E_NOINTERFACE;
    }
    ++g->refs;
    return S_OK;
}

ULONG ReleaseGraph(GraphRecord* g) {
    if (g->refs == 0) return 0;
    if (--g->refs > 0) return g->refs;
    // The stream's pointer is cleared so the stream does not release a graph that is gone.
    if (g->stream != nullptr) g->stream->graph = nullptr;
    --dshow::LiveObjects();
    delete g;
    return 0;
}

// The record starts with one reference and GraphFacet adds one on success. Releasing the creation
// reference leaves the caller the only one, or deletes the record when the interface was refused.
HRESULT FilterGraphFactory(REFIID iid, void** out) {
    auto* g = new (std::nothrow) GraphRecord{};
    if (g == nullptr) return E_OUTOFMEMORY;
    g->builder.rec = g;
    g->control.rec = g;
    g->seeking.rec = g;
    g->audio.rec = g;
    ++dshow::LiveObjects();
    const HRESULT hr = GraphFacet(g, iid, out);
    ReleaseGraph(g);
    return hr;
}

HRESULT MultiMediaStreamFactory(REFIID iid, void** out) {
    auto* m = new (std::nothrow) MovieStreamRecord{};
    if (m == nullptr) return E_OUTOFMEMORY;
    m->iface.rec = m;
    ++dshow::LiveObjects();
    const HRESULT hr = m->iface.QueryInterface(iid, out);
    m->iface.Release();
    return hr;
}

// A static object, so both classes are registered when the program starts; the function returns
// the second registration's result.
struct ClassRegistrar {
    ClassRegistrar() { RegisterMultiMediaStreamClasses(); }
} g_classRegistrar;

}  // namespace

int RegisterMultiMediaStreamClasses() {
    RegisterComClass(CLSID_FilterGraph, "FilterGraph", FilterGraphFactory);
    return RegisterComClass(CLSID_AMMultiMediaStream, "AMMultiMediaStream", MultiMediaStreamFactory);
}

// ---- the filter graph ------------------------------------------------------

HRESULT IGraphBuilder::QueryInterface(REFIID iid, void** out) {
    // Every graph interface answers for the whole record: any of them can reach the others and
    // release the shared count.
    dshow::CountCall("QueryInterface");
    return GraphFacet(rec, iid, out);
}
ULONG IGraphBuilder::AddRef() {
    dshow::CountCall("AddRef");
    return ++rec->refs;
}
ULONG IGraphBuilder::Release() {
    dshow::CountCall("Release");
    return ReleaseGraph(rec);
}

HRESULT IMediaControl::QueryInterface(REFIID iid, void** out) {
    dshow::CountCall("QueryInterface");
    return GraphFacet(rec, iid, out);
}
ULONG IMediaControl::AddRef() {
    dshow::CountCall("AddRef");
    return ++rec->refs;
}
ULONG IMediaControl::Release() {
    dshow::CountCall("Release");
    return ReleaseGraph(rec);
}
HRESULT IMediaControl::Pause() {
    dshow::CountCall("Pause");
    // Without a stream the call succeeds and does nothing. Servicing first completes an update
    // that is already due before the clock stops.
    if (rec->stream == nullptr) return S_OK;
    dshow::ServiceStream(rec->stream);
    StopClock(rec->stream);
    return S_OK;
}

HRESULT IMediaSeeking::QueryInterface(REFIID iid, void** out) {
    dshow::CountCall("QueryInterface");
    return GraphFacet(rec, iid, out);
}
ULONG IMediaSeeking::AddRef() {
    dshow::CountCall("AddRef");
    return ++rec->refs;
}
ULONG IMediaSeeking::Release() {
    dshow::CountCall("Release");
    return ReleaseGraph(rec);
}

HRESULT IBasicAudio::QueryInterface(REFIID iid, void** out) {
    dshow::CountCall("QueryInterface");
    return GraphFacet(rec, iid, out);
}
ULONG IBasicAudio::AddRef() {
    dshow::CountCall("AddRef");
    return ++rec->refs;
}
ULONG IBasicAudio::Release() {
    dshow::CountCall("Release");
    return ReleaseGraph(rec);
}

// ---- the multimedia stream -------------------------------------------------

HRESULT IAMMultiMediaStream::QueryInterface(REFIID iid, void** out) {
    dshow::CountCall("QueryInterface");
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Only IID_IAMMultiMediaStream is answered.
    if (iid != IID_IAMMultiMediaStream) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
}

ULONG IAMMultiMediaStream::AddRef() {
    dshow::CountCall("AddRef");
    return ++rec->refs;
}

ULONG IAMMultiMediaStream::Release() {
    dshow::CountCall("Release");
    MovieStreamRecord* m = rec;
    if (m->refs == 0) return 0;
    if (--m->refs > 0) return m->refs;
    // Sound is closed before the source, since feeding the ring reads sound from the source. The
    // video stream's owner is cleared before its reference is dropped, because the caller may
    // still hold it. The graph is unlinked before its release so ReleaseGraph does not write into
    // this record.
    dshow::CloseSoundTrack(m);
    dshow::CloseMovieSource(m->source);
    if (m->video != nullptr) {
        m->video->owner = nullptr;
        m->video->media.Release();
    }
    if (m->graph != nullptr) {
        m->graph->stream = nullptr;
        ReleaseGraph(m->graph);
    }
    if (m->ddraw != nullptr) m->ddraw->Release();
    --dshow::LiveObjects();
    delete m;
    return 0;
}

HRESULT IAMMultiMediaStream::Initialize(STREAM_TYPE type, DWORD, IGraphBuilder* graph) {
    dshow::CountCall("Initialize");
    MovieStreamRecord* m = rec;
    // Initialize succeeds once. A graph serves one stream: the stream holds a reference to it and
    // the graph keeps only a back pointer.
    if (m->initialized != 0) return E_FAIL;
    if (type != STREAMTYPE_READ) return E_INVALIDARG;
    if (Fault("Initialize:MultiMediaStream")) return E_FAIL;
    if (graph != nullptr) {
        if (graph->rec->stream != nullptr) return E_INVALIDARG;
        graph->AddRef();
        m->graph = graph->rec;
        m->graph->stream = m;
    }
    m->initialized = 1;
    return S_OK;
}

HRESULT IAMMultiMediaStream::AddMediaStream(IUnknown* object, const GUID* purpose, DWORD flags, IMediaStream** out) {
    dshow::CountCall("AddMediaStream");
    MovieStreamRecord* m = rec;
    if (out != nullptr) *out = nullptr;
    if (m->initialized == 0) return MS_E_NOTINIT;
    if (purpose == nullptr) return E_INVALIDARG;
    // The audio purpose only records whether sound is wanted; OpenFile opens the track, so it must
    // come after this call for the movie to have sound.
    if (*purpose == MSPID_PrimaryAudio) {
        if (Fault("AddMediaStream:audio")) return E_FAIL;
        m->wantSound = (flags & AMMSF_ADDDEFAULTRENDERER) != 0 ? 1 : 0;
        return S_OK;
    }
    if (*purpose != MSPID_PrimaryVideo) return MS_E_NOSTREAM;
    // One video stream per multimedia stream. Its creation reference belongs to this record, and
    // the caller's out pointer gets a reference of its own; the DirectDraw4 reference from
    // QueryInterface is kept in ddraw.
    if (m->video != nullptr || object == nullptr) return E_INVALIDARG;
    if (Fault("AddMediaStream:video")) return E_FAIL;
    IDirectDraw4* ddraw = nullptr;
    if (object->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&ddraw)) != S_OK) return E_NOINTERFACE;
    auto* v = new (std::nothrow) VideoStreamRecord{};
    if (v == nullptr) {
        ddraw->Release();
        return E_OUTOFMEMORY;
    }
    v->media.rec = v;
    v->am.rec = v;
    v->dd.rec = v;
    v->owner = m;
    ++dshow::LiveObjects();
    m->video = v;
    m->ddraw = ddraw;
    if (out != nullptr) {
        v->media.AddRef();
        *out = &v->media;
    }
    return S_OK;
}

HRESULT IAMMultiMediaStream::OpenFile(const WCHAR* name, DWORD) {
    dshow::CountCall("OpenFile");
    MovieStreamRecord* m = rec;
    if (m->initialized == 0) return MS_E_NOTINIT;
    if (name == nullptr) return E_POINTER;
    // A file is opened once per stream; the wide name becomes an ANSI path and then a Linux path
    // before the movie source reads it.
    if (m->source != nullptr) return E_FAIL;
    if (Fault("OpenFile")) return VFW_E_UNKNOWN_FILE_TYPE;
    char narrow[MAX_PATH * 2];
    if (WideCharToMultiByte(CP_ACP, 0, name, -1, narrow, sizeof narrow, nullptr, nullptr) == 0) return E_INVALIDARG;
    char posix[4096];
    if (MapWindowsPath(narrow, posix, sizeof posix) != 0) return VFW_E_NOT_FOUND;
    m->source = dshow::OpenMovieSource(posix);
    if (m->source == nullptr) return VFW_E_UNKNOWN_FILE_TYPE;
    dshow::OpenSoundTrack(m);
    return S_OK;
}

HRESULT IAMMultiMediaStream::GetMediaStream(REFIID purpose, IMediaStream** out) {
    dshow::CountCall("GetMediaStream");
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (Fault("GetMediaStream")) return MS_E_NOSTREAM;
    // Only the primary video purpose has a stream to return.
    if (purpose != MSPID_PrimaryVideo || rec->video == nullptr) return MS_E_NOSTREAM;
    rec->video->media.AddRef();
    *out = &rec->video->media;
    return S_OK;
}

HRESULT IAMMultiMediaStream::GetState(STREAM_STATE* state) {
    dshow::CountCall("GetState");
    if (state == nullptr) return E_POINTER;
    dshow::ServiceStream(rec);
    *state = rec->running != 0 ? STREAMSTATE_RUN : STREAMSTATE_STOP;
    return S_OK;
}

HRESULT IAMMultiMediaStream::SetState(STREAM_STATE state) {
    dshow::CountCall("SetState");
    MovieStreamRecord* m = rec;
    // States need an opened file. Stop freezes the clock; run starts it on from baseTime.
    if (m->source == nullptr) return MS_E_NOTINIT;
    if (state == STREAMSTATE_STOP) {
        StopClock(m);
        return S_OK;
    }
    // A second run request is ignored, so runStart is not reset and the clock does not jump back.
    if (m->running != 0) return S_OK;
    m->running = 1;
    m->runStartNanoseconds = testing::ClockPeekNanoseconds();
    dshow::StartSound(m);
    return S_OK;
}

HRESULT IAMMultiMediaStream::GetTime(STREAM_TIME* time) {
    dshow::CountCall("GetTime");
    if (time == nullptr) return E_POINTER;
    dshow::ServiceStream(rec);
    *time = dshow::StreamTime(rec);
    return S_OK;
}

HRESULT IAMMultiMediaStream::GetDuration(STREAM_TIME* duration) {
    dshow::CountCall("GetDuration");
    if (duration == nullptr) return E_POINTER;
    if (rec->source == nullptr) return MS_E_NOTINIT;
    *duration = dshow::DurationTime(rec->source);
    return S_OK;
}

HRESULT IAMMultiMediaStream::Seek(STREAM_TIME time) {
    dshow::CountCall("Seek");
    MovieStreamRecord* m = rec;
    if (m->source == nullptr) return MS_E_NOTINIT;
    // A pending update's event is signalled without a new frame. The frame ahead is dropped so the
    // next one is decoded at the new place, and runStart is reset so a running clock goes on from
    // the target: Seek(30,000,000) while running reads 40,000,000 one second later.
    if (time < 0) time = 0;
    // A pending update ends without a new frame; the next one starts at the
    // new place.
    if (m->pendingSample != nullptr) {
        SetEvent(m->pendingEvent);
        m->pendingSample = nullptr;
        m->pendingEvent = nullptr;
    }
    m->haveAhead = 0;
    m->ahead = {};
    dshow::SeekMovieSource(m->source, time);
    m->baseTime = time;
    m->runStartNanoseconds = testing::ClockPeekNanoseconds();
    dshow::RestartSoundAfterSeek(m);
    return S_OK;
}

}  // namespace plat

namespace plat::dshow_testing {

int LiveObjectCount() {
    return dshow::LiveObjects();
}

int CallCount() {
    return dshow::g_callTotal;
}

// A name never counted, or one that found no free slot, gives 0.
int CallCount(const char* method) {
    for (const dshow::CallTally& t : dshow::g_tallies) {
        if (t.method != nullptr && std::strcmp(t.method, method) == 0) return t.count;
    }
    return 0;
}

}  // namespace plat::dshow_testing
