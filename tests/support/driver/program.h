// The program under test, named at run time: SCENE_PROGRAM (set by CTest in each test's
// environment) or another variable; its six asset files lie beside it.
#pragma once

#include <string>

#include "mesh/figure_parts.h"

// The path in the environment variable, "" when it is unset or empty.
std::string ProgramFromEnvironment(const char* variable);
// The scene program of this build: SCENE_PROGRAM.
std::string ProgramUnderTest();

// The folder that holds a program (and its assets).
std::string ProgramDirectory(const std::string& programPath);
// Another program of the same build (scene-capture, scene-check), which lies beside the
// program under test; "" when SCENE_PROGRAM is unset.
std::string ProgramBeside(const std::string& name);

// A copy of the program named fileName in folder (created when missing), alone or with
// the six asset files from beside the program; its path, or "" on failure.
std::string PlaceProgramCopy(const std::string& programPath, const std::string& folder,
                             const std::string& fileName, bool withAssets);

// The triangle count on the count line after "#tri" in a mesh file, or -1.
long TriangleCountOfFile(const std::string& path);

// Parses "Scene triangles=T fps=N" exactly.
bool ParseReport(const std::string& caption, long& triangles, long& frameRate);
bool IsReport(const std::string& caption);
