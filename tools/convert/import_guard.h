// What scene-convert checks of a model before Open Asset Import reads it, and of what it
// read: the readers recurse once a level of nesting, so a chain of nodes nested deeper
// than MAX_NODE_DEPTH is refused before it can run the stack out, and a GLB whose chunks
// claim more bytes than the file holds is refused before anything is set aside for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct aiNode;

// The deepest chain of nodes the tool reads, counted from the root (the root is level 1).
constexpr std::size_t MAX_NODE_DEPTH = 1000;

// Checks the file at path (a model) for nesting deeper than MAX_NODE_DEPTH, in the
// formats that nest: COLLADA and other XML, ASCII FBX, glTF's JSON and its node chains
// (also inside a GLB), a GLB's chunk sizes, and a PLY header's types. False with reason set (words,
// without the path) when the model is refused; a file that cannot be read passes, for the reader to
// name.
bool CheckModelNesting(const std::string& path, std::string& reason);

// The same checks on bytes already read; extension is the file's, lower case with its dot.
bool CheckModelBytes(const std::uint8_t* bytes, std::size_t size, const std::string& extension,
                     std::string& reason);

// How many levels deep the node tree below root goes (root alone is 1), walked without
// recursion; it stops counting past limit and gives limit + 1 then.
std::size_t NodeTreeDepth(const aiNode* root, std::size_t limit);

// The words of a refusal for nesting past MAX_NODE_DEPTH.
std::string TooDeepWords();
