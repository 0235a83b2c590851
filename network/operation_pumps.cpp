#include "network/operation_pumps.h"

#include "network/network_system.h"

namespace {

// Handle operations under way (the network runs under the library's lock).
int operationDepth = 0;
// The last pump inside the operations under way found the queue empty.
bool queueSeenEmpty = false;

}  // namespace

OperationPumps::OperationPumps() {
    ++operationDepth;
}

OperationPumps::~OperationPumps() {
    if (--operationDepth == 0) queueSeenEmpty = false;
}

void NotePumpResult(bool queueWasEmpty) {
    queueSeenEmpty = operationDepth > 0 && queueWasEmpty;
}

bool TransferPumpsLeftOut() {
    return operationDepth > 0 && queueSeenEmpty;
}

void PumpInTransferStep() {
    if (TransferPumpsLeftOut()) return;
    ProcessNetWorkMessage(0);
}
