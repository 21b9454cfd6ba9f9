// The reader's one pass over a mesh file's lines, shared by LoadMesh and the entry
// points that fill a report.
#pragma once

#include "formats/text_file.h"
#include "mesh/mesh_reader.h"

// Fills meshTable[slot] (1 to 3) from the lines of text, which it closes; lists the
// sections in report when one is given.
void ReadMeshText(TextFile& text, int slot, MeshReport* report);

// The same pass into a slot record of the caller's own, which must be empty.
void ReadMeshTextInto(TextFile& text, MeshSlot& mesh, MeshReport* report);
