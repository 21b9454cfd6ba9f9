// What a file holds when it is another program's picture or model, told by its first
// bytes, so that a figure maker hears "a PNG picture" rather than "not a BMP file".
#pragma once

#include <cstddef>
#include <string_view>

enum class FileContent {
    Unknown, // none of those below (the program's own formats among them)
    Png,
    Jpeg,
    Gif,
    WebP,
    Tiff,
    Gltf,    // glTF as JSON text
    Glb,     // glTF as one binary file
    Obj,     // Wavefront OBJ text
    Fbx,     // Autodesk FBX, binary or text
    Collada, // COLLADA XML (.dae)
};

// How many of a file's first bytes ContentOf looks at.
constexpr std::size_t CONTENT_START_BYTES = 4096;

// The content of a file whose first bytes (up to CONTENT_START_BYTES) are start.
FileContent ContentOf(std::string_view start);

// True for the picture formats, false for the models and Unknown.
bool IsPictureContent(FileContent content);

// The format's common name: "PNG", "glTF", "OBJ", ...; "" for Unknown.
const char* ContentName(FileContent content);
