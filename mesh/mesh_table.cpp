// The one mesh table: zero-initialised, so every slot starts empty.
#include "mesh/mesh_table.h"

MeshSlot meshTable[4];
