#pragma once
// The pumps of one handle operation. Every operation pumps the hidden window
// before it looks at a connection, and so do the receive and send steps it
// runs, once before they start and once after each frame. Inside one
// operation nothing but the network's own code runs between those pumps, and
// socket events are posted only by a look at the queue; so once the
// operation's own pump has found the queue empty and dispatched nothing, the
// steps' pumps until the operation ends would find what that pump found, or
// an event that came in the meantime, which the next operation's pump takes
// as it takes any event that comes a moment later. They are left out.
//
// A step run outside an operation (an event's handling, a close's flush,
// a connect's wait) pumps every time.

// Marks one handle operation for as long as it lives; operations may nest.
class OperationPumps {
  public:
    OperationPumps();
    ~OperationPumps();
    OperationPumps(const OperationPumps&) = delete;
    OperationPumps& operator=(const OperationPumps&) = delete;
};

// The pump of a receive or send step: ProcessNetWorkMessage(0), unless an
// operation's pump has already found the queue empty.
void PumpInTransferStep();
// True while the pumps of steps are being left out: nothing a step does
// until the operation ends can dispatch a message.
bool TransferPumpsLeftOut();
// Records what a pump of the hidden window found: whether the queue was
// empty, so that nothing was dispatched.
void NotePumpResult(bool queueWasEmpty);
