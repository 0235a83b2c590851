#pragma once
// Multimedia streams over movie files, as the library uses them: a filter
// graph with its control, seeking and audio interfaces, a multimedia stream
// that opens a local movie file, a primary video stream that renders frames
// into DirectDraw surfaces (565, 555, 32-bit X8R8G8B8 and 24-bit R8G8B8)
// through stream samples, and a primary audio stream whose sound track goes to
// the DirectSound stand-in.
//
// Frames come at their presentation time on the stream clock, which runs on
// the platform clock (virtual in tests) from SetState(STREAMSTATE_RUN) and
// stands still while the graph is paused. The stream has no thread of its own:
// an asynchronous sample update that is not due yet answers MS_S_PENDING and
// completes (the frame rendered, the event set) at the first call into the
// stream made once the frame is due; the library polls GetState before it
// tests the event, so the event is seen as soon as the frame is there.
//
// Only real movie containers in local files are opened (AVI, Matroska/WebM,
// QuickTime/MP4, MPEG program and transport streams, ASF, Ogg); images, text
// and playlists are refused at OpenFile.
//
// Classes are registered with COM at program start: CLSID_FilterGraph
// ("FilterGraph") and CLSID_AMMultiMediaStream ("AMMultiMediaStream").
// Fault names (plat::testing): "Initialize:MultiMediaStream",
// "AddMediaStream:video", "AddMediaStream:audio", "OpenFile",
// "GetMediaStream", "GetFormat", "CreateSample", "GetSurface", "Update",
// "QueryInterface:<interface>" for IMediaControl, IMediaSeeking, IBasicAudio,
// IAMMediaStream and IDirectDrawMediaStream.
#include <cstdint>

#include "platform/ddraw/ddraw.h"
#include "platform/kernel/com.h"
#include "platform/kernel/win_types.h"

namespace plat {

using STREAM_TIME = int64_t;  // 100-ns units
using DWORD_PTR = uintptr_t;

enum STREAM_TYPE { STREAMTYPE_READ = 0, STREAMTYPE_WRITE = 1, STREAMTYPE_TRANSFORM = 2 };
enum STREAM_STATE { STREAMSTATE_STOP = 0, STREAMSTATE_RUN = 1 };

constexpr DWORD AMMSF_ADDDEFAULTRENDERER = 0x1;
constexpr DWORD AMMSF_NOGRAPHTHREAD = 0x1;
constexpr DWORD DDSFF_PROGRESSIVERENDER = 0x1;
constexpr DWORD COMPSTAT_NOUPDATEOK = 0x1;
constexpr DWORD COMPSTAT_WAIT = 0x2;
constexpr DWORD COMPSTAT_ABORT = 0x4;

constexpr HRESULT MS_S_PENDING = 0x40001;
constexpr HRESULT MS_S_NOUPDATE = 0x40002;
constexpr HRESULT MS_S_ENDOFSTREAM = 0x40003;
constexpr HRESULT MS_E_NOSTREAM = static_cast<HRESULT>(0x8004D401u);
constexpr HRESULT MS_E_BUSY = static_cast<HRESULT>(0x8004D402u);
constexpr HRESULT MS_E_NOTINIT = static_cast<HRESULT>(0x8004D405u);
constexpr HRESULT MS_E_INCOMPATIBLE = static_cast<HRESULT>(0x8004D406u);
constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = static_cast<HRESULT>(0x80040240u);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);

// Ids of our choosing.
inline constexpr GUID CLSID_FilterGraph = {
    0x4B7A3E01, 0x5D31, 0x4A80, {0x8D, 0x10, 0x6D, 0x6F, 0x76, 0x69, 0x65, 0x01}};
inline constexpr GUID CLSID_AMMultiMediaStream = {
    0x4B7A3E02, 0x5D31, 0x4A80, {0x8D, 0x10, 0x6D, 0x6F, 0x76, 0x69, 0x65, 0x02}};
inline constexpr GUID IID_IGraphBuilder = {
    0x4B7A3E11, 0x5D31, 0x4A80, {0x8D, 0x10, 0x6D, 0x6F, 0x76, 0x69, 0x65, 0x11}};
inline constexpr GUID IID_IMediaControl = {
    0x4B7A3E12, 0x5D31, 0x4A80, {0x8D, 0x10, 0x6D, 0x6F, 0x76, 0x69, 0x65, 0x12}};
inline constexpr GUID IID_IMediaSeeking = {
    0x4B7A3E13, 0x5D31, 0x4A80, {0x8D, 0x10, 0x6D, 0x6F, 0x76, 0x69, 0x65, 0x13}};
inline constexpr GUID IID_IBasicAudio = {0x4B7A3E14, 0x5D31, 0x4A80, {0x8D, 0x10, 0x6D, 0x6F, 0x76, 0x69, 0x65, 0x14}};
inline constexpr GUID IID_IAMMultiMediaStream = {
    0x4B7A3E15, 0x5D31, 0x4A80, {0x8D, 0x10, 0x6D, 0x6F, 0x76, 0x69, 0x65, 0x15}};
inline constexpr GUID IID_IMediaStream = {0x4B7A3E16, 0x5D31, 0x4A80, {0x8D, 0x10, 0x6D, 0x6F, 0x76, 0x69, 0x65, 0x16}};
inline constexpr GUID IID_IAMMediaStream = {
    0x4B7A3E17, 0x5D31, 0x4A80, {0x8D, 0x10, 0x6D, 0x6F, 0x76, 0x69, 0x65, 0x17}};
inline constexpr GUID IID_IDirectDrawMediaStream = {
    0x4B7A3E18, 0x5D31, 0x4A80, {0x8D, 0x10, 0x6D, 0x6F, 0x76, 0x69, 0x65, 0x18}};
inline constexpr GUID IID_IDirectDrawStreamSample = {
    0x4B7A3E19, 0x5D31, 0x4A80, {0x8D, 0x10, 0x6D, 0x6F, 0x76, 0x69, 0x65, 0x19}};
inline constexpr GUID MSPID_PrimaryVideo = {
    0x4B7A3E21, 0x5D31, 0x4A80, {0x8D, 0x10, 0x6D, 0x6F, 0x76, 0x69, 0x65, 0x21}};
inline constexpr GUID MSPID_PrimaryAudio = {
    0x4B7A3E22, 0x5D31, 0x4A80, {0x8D, 0x10, 0x6D, 0x6F, 0x76, 0x69, 0x65, 0x22}};

struct GraphRecord;
struct MovieStreamRecord;
struct VideoStreamRecord;
struct SampleRecord;

// ---- the filter graph ------------------------------------------------------
class IGraphBuilder final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    GraphRecord* rec = nullptr;
};

// Pause freezes the stream clock, the sound and frame delivery; the stream's
// SetState(STREAMSTATE_RUN) resumes.
class IMediaControl final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Pause();
    GraphRecord* rec = nullptr;
};

class IMediaSeeking final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    GraphRecord* rec = nullptr;
};

class IBasicAudio final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    GraphRecord* rec = nullptr;
};

// ---- streams ---------------------------------------------------------------
class IMediaStream;

// The multimedia stream (it is its own IMultiMediaStream).
class IAMMultiMediaStream final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Read streams only; the graph is kept (a reference) for its control.
    HRESULT Initialize(STREAM_TYPE type, DWORD flags, IGraphBuilder* graph);
    // Video: `object` is the DirectDraw object (IDirectDraw4) the stream makes
    // its own surfaces with. Audio: AMMSF_ADDDEFAULTRENDERER plays the sound
    // track, when the file has one. `out` may be null.
    HRESULT AddMediaStream(IUnknown* object, const GUID* purpose, DWORD flags, IMediaStream** out);
    // S_OK exactly when the file is a movie that can be played.
    HRESULT OpenFile(const WCHAR* name, DWORD flags);
    HRESULT GetMediaStream(REFIID purpose, IMediaStream** out);
    HRESULT GetState(STREAM_STATE* state);
    HRESULT SetState(STREAM_STATE state);
    HRESULT GetTime(STREAM_TIME* time);
    HRESULT GetDuration(STREAM_TIME* duration);
    // Moves the stream to `time`; the next frame is the one showing then.
    HRESULT Seek(STREAM_TIME time);

    MovieStreamRecord* rec = nullptr;
};
using IMultiMediaStream = IAMMultiMediaStream;

class IMediaStream final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    VideoStreamRecord* rec = nullptr;
};

class IAMMediaStream final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    VideoStreamRecord* rec = nullptr;
};

class IDirectDrawStreamSample;

class IDirectDrawMediaStream final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // The desired format: the video's width and height (0 and 0 without
    // video) and flags DDSD_WIDTH | DDSD_HEIGHT. Either pointer may be null.
    HRESULT GetFormat(DDSURFACEDESC* current, IDirectDrawPalette** palette, DDSURFACEDESC* desired, DWORD* flags);
    // A sample on the caller's surface (at least the video's size, in a
    // format frames can be written in), or with a null surface on one of the
    // stream's own choosing in the display's format.
    HRESULT CreateSample(IDirectDrawSurface* surface, const RECT* rect, DWORD flags, IDirectDrawStreamSample** out);
    VideoStreamRecord* rec = nullptr;
};

class IDirectDrawStreamSample final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // Renders the frame due now into the surface: S_OK; MS_S_PENDING when the
    // next frame is not due yet and an event was given (set when it has been
    // rendered); MS_S_ENDOFSTREAM after the last frame; MS_E_BUSY while an
    // update is pending. Without an event the call waits for the frame.
    HRESULT Update(DWORD flags, HANDLE event, void* apc, DWORD_PTR context);
    // COMPSTAT_ABORT drops a pending update; otherwise S_OK when none is
    // pending, MS_S_PENDING while one is.
    HRESULT CompletionStatus(DWORD flags, DWORD milliseconds);
    // The surface (a reference added) and the rectangle frames land in.
    HRESULT GetSurface(IDirectDrawSurface** surface, RECT* rect);
    SampleRecord* rec = nullptr;
};

// Registers both classes (done at program start as well). Safe to call more
// than once.
int RegisterMultiMediaStreamClasses();

}  // namespace plat
