#pragma once
// Test controls of the multimedia-stream stand-in.
//
// Settings (platform/testing/config.h):
//   "dshow.sample.margin"  pixels between a stream-made surface's top-left
//                          corner and its sample rectangle (default 0)
// Fault names: see dshow.h.
namespace plat::dshow_testing {

// Graphs, multimedia streams, video streams and samples alive.
int LiveObjectCount();

// Calls made into the stand-in's interfaces since the program started: every
// method of every object, AddRef and Release included; and the calls of one
// method name ("SetState", "Pause", "Update", ...).
int CallCount();
int CallCount(const char* method);

}  // namespace plat::dshow_testing
