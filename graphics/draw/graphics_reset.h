#pragma once
// Puts every graphics state block back to its program-load state, floor by
// floor: the draw state and matrices, graphics management's blocks and
// creation settings, the graphic, surface-data and 2D piece tables (emptied),
// the screen's blocks, the mask screen and the software-draw bridge. The
// tables of entry points are wiring, not state: registration owns them.
// Nothing is released: records, surfaces and images still held are
// forgotten, so call it with the library ended. The test fixtures start and
// end from here.
void ResetGraphicsState();
