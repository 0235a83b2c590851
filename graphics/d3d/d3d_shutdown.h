#pragma once
// Taking Direct3D down before a screen-mode change and at shut-down.

// 0, or -1 while Direct3D is off (what a released Direct3D left is dropped).
int EndDirect3DSystem();
