#pragma once
// The game from start to end: the library started, games played one after
// another until the player quits, the library ended.

// -1 when the library could not start, else 0 after it was ended.
int WinMain();
