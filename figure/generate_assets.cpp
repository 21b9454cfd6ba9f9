// scene_asset_generator: writes our default figure (three meshes, three pictures) into the
// directory given as its argument. Same bytes on every run: no clock, no randomness.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "asset_mesh.h"
#include "asset_picture.h"
#include "figure_paint.h"
#include "figure_shape.h"
#include "mesh/figure_parts.h"

namespace {

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "scene_asset_generator: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: scene_asset_generator OUTPUT_DIRECTORY\n", stderr);
        return 2;
    }
    const std::string directory = argv[1];
    // The parts' shapes and pictures in the order of the figure's table.
    const AssetMesh meshes[3] = {BuildBodyMesh(), BuildHairMesh(), BuildFaceMesh()};
    const Picture pictures[3] = {PaintBodyPicture(), PaintHairPicture(), PaintFacePicture()};
    bool written = true;
    for (int i = 0; i < 3; i++) {
        const FigurePart& part = FIGURE_PARTS[i];
        // The mesh's title line: the file's stem, then "our figure's" and the part.
        const std::string stem = std::string(part.meshFile, std::strlen(part.meshFile) - 2);
        const std::string comment = stem + ": our figure's " + part.name;
        written =
            WriteFileBytes(directory + "/" + part.meshFile, MeshFileText(meshes[i], comment)) &&
            written;
    }
    for (int i = 0; i < 3; i++) {
        written = WriteFileBytes(directory + "/" + FIGURE_PARTS[i].pictureFile,
                                 BmpFileBytes(pictures[i])) &&
                  written;
    }
    return written ? 0 : 1;
}
