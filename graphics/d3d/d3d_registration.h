#pragma once
// Hands the Direct3D back end's entries to the floors that reach it through
// tables: the screen's neighbours (start-up, shut-down, the batch flush and
// scene end before 2D work, the start-up probe, the texture pieces of
// graphics, the display rebuild), the core's window activation, the
// draw-state setters and the surface data records (texture and depth
// formats). The floors above Direct3D (graphics creation, the draw front
// ends) are wired where every subsystem is registered.
int RegisterDirect3DSubsystem();
