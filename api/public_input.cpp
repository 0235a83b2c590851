// The public key queries.
#include "api/public_api.h"
#include "core/library_lock.h"
#include "input/keyboard_state.h"

namespace kzpub {

int CheckKeyDown(int key) {
    return CallUnderLibraryLock(CheckKeyDownImpl, key);
}

// buffer must hold 256 bytes; the routine fills it under the lock, one entry for each key code.
int GetAllKeyStates(char buffer[256]) {
    return CallUnderLibraryLock(GetAllKeyStatesImpl, buffer);
}

}  // namespace kzpub
