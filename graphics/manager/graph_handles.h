#pragma once
// Making and releasing graphic records: a record with the creation settings
// applied, a blank graphic with its surfaces, release of one or of all, the
// name a graphic remembers, and the auxiliary blocks released with graphics
// management.
#include <cstdint>

#include "graphics/model/graph_data.h"

HandleValue AllocGraphData(int32_t width, int32_t height, int32_t wantTexture, int32_t reserved, GraphData** out,
                           int32_t alpha, int32_t palette);
HandleValue CreateBlankGraph(int32_t width, int32_t height, int32_t wantTexture, int32_t alpha, int32_t palette);
HandleValue CreateBlankGraphDefault(int32_t width, int32_t height, int32_t notUse3D);
int ReleaseGraph(HandleValue handle, int32_t logFlag);
int DeleteAllGraphsImpl(int32_t logFlag);
int SetGraphDeleteFlagPtr(HandleValue handle, int32_t* flag);
int SetGraphSourceName(HandleValue handle, const char* name);
int CanCreateTextureGraphs();
int HasRestoreCallback();
int ReleaseAllAuxBlocks();
int ReleaseAuxBlock(HandleValue handle);
