#pragma once
// The title menu: three level lines and the high-score line, a cursor moved
// with UP and DOWN, SPACE to choose, ESC to quit.

// 0 with the chosen level (3, 8 or 15) in *level; -1 on ESC; ProcessMessage's
// result as it came when that is non-zero.
int TitleMenu(int* level);
