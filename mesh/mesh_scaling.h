// Turns the loaded meshes from file units into scene units, once, and records the rest positions.
#pragma once

void ScaleMeshes();
