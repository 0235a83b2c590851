// The graphic records' table and the graphics-management blocks.
#include "graphics/model/graph_data.h"

// Both blocks start zeroed as globals; graphics management writes their working values.
GraphCreateSettingsBlock GraphCreateSettings;
GraphSystemStateBlock GraphSystemState;

namespace {

// Slot storage for GraphTable, one per possible graphic, reached only through the table.
HandleTableSlot GraphSlots[GraphTableSize];

}  // namespace

// A full table ends the program with this message instead of refusing the new graphic.
HandleTable GraphTable{HandleTypeGraph, GraphTableSize, GraphSlots, HandleTableFullIsFatal,
                       "グラフィックの数が許容量を越えました終了します"};

GraphData* GetGraphData(HandleValue handle) {
    return static_cast<GraphData*>(HandleTableFind(&GraphTable, handle));
}

// A null record gives -1, the no-handle value.
HandleValue GetGraphDataHandle(const GraphData* graph) {
    return graph ? graph->Handle : -1;
}

int IsGraphSystemReady() {
    return GraphSystemState.Ready;
}
