#pragma once
// Fault injection: a test makes a named platform call fail the next N times;
// the stand-in asks ConsumeFault(name) at the call and fails while it is true.
// Names are the call's name, optionally with a ":kind" ("CreateSurface:primary",
// "CoCreateInstance:DirectDraw7"); a stand-in asks for the precise name and for
// the plain name as it likes.
namespace plat::testing {

void InjectFault(const char* name, int count);
// True (and one failure used up) while failures remain for the name.
bool ConsumeFault(const char* name);
// True while any failure is pending for any name: a cheap test that lets a
// stand-in skip building and looking up names in a run without faults.
bool FaultsPending();
// Failures still pending for the name.
int PendingFaults(const char* name);
void ClearFaults();

}  // namespace plat::testing
