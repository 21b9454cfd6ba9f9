// scene_asset_generator: writes our default figure (three meshes, three pictures) into the
// directory given as its argument. Same bytes on every run: no clock, no randomness.
#include <cstdio>
#include <fstream>
#include <string>

#include "asset_mesh.h"
#include "asset_picture.h"
#include "figure_paint.h"
#include "figure_shape.h"

namespace {

// Builds three meshes and three pictures in memory and writes them as six files into the directory
// named on the command line. WriteFileBytes replaces a file's content and reports success, which
// main gathers into the exit code. The stream is closed before it is tested, because bytes still
// buffered go out at close and a full disk may show only then.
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
    const AssetMesh body = BuildBodyMesh();
    const AssetMesh hair = BuildHairMesh();
    const AssetMesh face = BuildFaceMesh();
    bool written = true;
    // The call stands left of && so that it runs even after an earlier failure; with written
    // first, one false would skip the remaining files. Once false, written stays false.
    written = WriteFileBytes(directory + "/pop_body.x",
                             MeshFileText(body, "pop_body: our figure's body")) &&
              written;
    written = WriteFileBytes(directory + "/pop_hair.x",
                             MeshFileText(hair, "pop_hair: our figure's hair")) &&
              written;
    written = WriteFileBytes(directory + "/pop_face.x",
                             MeshFileText(face, "pop_face: our figure's face")) &&
              written;
    written =
        WriteFileBytes(directory + "/pop_body.bmp", BmpFileBytes(PaintBodyPicture())) && written;
    written =
        WriteFileBytes(directory + "/pop_hair.bmp", BmpFileBytes(PaintHairPicture())) && written;
    written =
        WriteFileBytes(directory + "/pop_face.bmp", BmpFileBytes(PaintFacePicture())) && written;
    return written ? 0 : 1;
}
