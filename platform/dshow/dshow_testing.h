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

}  // namespace plat::dshow_testing
