// Small models made to break a reader, written by the conversion tests: node chains
// deeper than any reader's stack, parts of many vertices and few triangles, names that
// climb out of the model's folder, lying headers, names that hold escape sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A chain of levels nodes, each the only child of the one before; with a body, the last
// holds a triangle named "body".
std::string ColladaChain(std::size_t levels);
// The same chain made by <instance_node> links between nodes that are not nested.
std::string ColladaInstanceChain(std::size_t levels);
std::string FbxTextChain(std::size_t levels);
std::string GltfChain(std::size_t levels, bool bodyAtTheEnd);

// A glTF model (its buffer inline) of one triangle, its node and mesh named nodeName;
// bufferUri, when given, names the buffer instead, and pictureUri a picture for its
// material.
std::string GltfTriangle(const std::string& nodeName, const std::string& bufferUri = "",
                         const std::string& pictureUri = "");
// A glTF model of one triangle a name, each a node with a mesh of that name.
std::string GltfTriangles(const std::vector<std::string>& names);
// Its buffer's 36 bytes, for a bufferUri.
std::string TriangleBuffer();

// OBJ: a body of count triangles on a bumpy grid, each with a normal of its own, so that
// no two share a vertex (flat shading: three vertices a triangle).
std::string FlatShadedObj(std::size_t triangles);
// count loose triangles apart from each other.
std::string LooseTrianglesObj(std::size_t triangles);
// A strip of vertices triangles zig-zagging along x.
std::string StripObj(std::size_t vertices);
// A grid of side x side vertices without normals: in one plane, or bent out of it.
std::string GridObj(std::size_t side, bool planar);

// A GLB of 236 bytes whose JSON chunk claims 0xFFFFFFF0 bytes.
std::string LyingGlb();

// PNG and JPEG headers declaring width x height pixels, with the data of a far smaller
// picture behind them.
std::string PngDeclaring(std::uint32_t width, std::uint32_t height);
std::string JpegDeclaring(std::uint16_t width, std::uint16_t height);
