// scene-check's checks of a whole asset folder: the six files as start-up loads them, then
// what the scene shows (shared picture buffer, scaling, drawing); and files on their own.
#include "tools/check/asset_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "formats/file_read.h"
#include "mesh/arm_tear.h"
#include "mesh/mesh_table.h"
#include "platform/asset_dir.h"
#include "tools/check/asset_check_internal.h"

using namespace asset_check;

namespace {

// Who wrote the pixels of a slot's texture area when its texture is made, counted by
// the slot of the picture (0 for the buffer's initial magenta). Each picture wrote
// columns 0 to columnsStored - 1 of its stored rows, over what the ones before it wrote.
using TextureSources = long[4][4];

void CountTextureSources(int slot, const BmpReport (&stored)[4], TextureSources& sources) {
    const int size = FigurePartOf(slot).pictureSize;
    for (int y = 0; y < size; y++) {
        int covered = 0; // columns already taken by a later picture
        for (int k = slot; k >= SLOT_BODY; k--) {
            const BmpReport& r = stored[k];
            if (y >= r.firstRowStored && y < r.firstRowStored + r.rowsStored) {
                const int columns = std::min(r.columnsStored, size);
                if (columns > covered) {
                    sources[slot][k] += columns - covered;
                    covered = columns;
                }
            }
        }
        sources[slot][0] += size - covered;
    }
}

// What a part's texture shows.
void DescribeTexture(int slot, const TextureSources& sources, PartOutcome& part) {
    const int size = FigurePartOf(slot).pictureSize;
    const long* counts = sources[slot];
    const long total = static_cast<long>(size) * size;
    if (counts[slot] == total) {
        return;
    }
    std::string shows;
    for (int from = 0; from <= 3; from++) {
        if (from == slot || counts[from] == 0) {
            continue;
        }
        const std::string what =
            from == 0 ? "uniform magenta" : Format("what %s left", FigurePartOf(from).pictureFile);
        shows += (shows.empty() ? "" : ", ") +
                 (counts[from] == total
                      ? what
                      : Format("%s in %.0f%% of it", what.c_str(), 100.0 * counts[from] / total));
    }
    Add(part.findings, Severity::Problem, 0, "texture-not-its-picture",
        Format("its texture shows %s%s, because %s did not cover it", shows.c_str(),
               counts[slot] > 0
                   ? Format(" (the rest is %s)", FigurePartOf(slot).pictureFile).c_str()
                   : "",
               FigurePartOf(slot).pictureFile));
}

// How much of the body the arm swing stretches, by the measure scene-convert fits by.
void DescribeTear(const MeshSlot& mesh, PartOutcome& part) {
    std::vector<float> positions(3 * std::size_t{mesh.vertexCount});
    for (int i = 0; i < mesh.vertexCount; i++) {
        positions[3 * i] = mesh.vertices[i].x;
        positions[3 * i + 1] = mesh.vertices[i].y;
        positions[3 * i + 2] = mesh.vertices[i].z;
    }
    std::vector<std::uint32_t> triangles(mesh.triangles, mesh.triangles + 3 * mesh.triangleCount);
    const double tear =
        ArmSwingTear(positions.data(), mesh.vertexCount, triangles.data(), mesh.triangleCount);
    Add(part.findings, Severity::Note, 0, "arm-tear",
        Format("the arm swing stretches %.1f %% of the body%s", 100.0 * tear,
               tear > 0.02 ? ": it tears as the arms swing" : ""));
}

void DescribeParts(CheckResult& result, const TextureSources& sources,
                   const MeshSlot (&meshes)[4]) {
    // The scaling stops at the first empty slot: the parts after it stay in file units.
    int firstEmpty = 4;
    for (int slot = SLOT_BODY; slot <= SLOT_FACE && firstEmpty == 4; slot++) {
        if (meshes[slot].vertexCount == 0 || meshes[slot].vertices == nullptr) {
            firstEmpty = slot;
        }
    }
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
        const MeshSlot& mesh = meshes[slot];
        PartOutcome part{FigurePartOf(slot).name, false, {}};
        const FileCheck& file = result.files[2 * (slot - 1)];
        if (!file.cause.empty()) {
            Add(part.findings, Severity::Problem, 0, "left-out",
                Format("left out: %s %s", FigurePartOf(slot).meshFile, file.cause.c_str()));
        } else if (mesh.notDrawable) {
            Add(part.findings, Severity::Problem, 0, "left-out",
                Format("left out: the triangles of %s name vertices it does not have",
                       FigurePartOf(slot).meshFile));
        } else if (mesh.triangleCount == 0 && file.mesh.emptyOnPurpose) {
            // The tool that wrote it left it empty and said so: not a fault of the folder.
            Add(part.findings, Severity::Note, 0, "empty-on-purpose",
                Format("draws nothing: %s says it is empty on purpose",
                       FigurePartOf(slot).meshFile));
        } else if (mesh.triangleCount == 0) {
            Add(part.findings, Severity::Problem, 0, "left-out",
                Format("left out: %s has no triangles", FigurePartOf(slot).meshFile));
        } else {
            part.drawn = true;
            if (slot > firstEmpty) {
                Add(part.findings, Severity::Problem, 0, "not-scaled",
                    Format("drawn unscaled, in file units, because the %s mesh is empty: about "
                           "3.3 times too large and far above the figure, often out of view",
                           FigurePartOf(firstEmpty).name));
            }
            DescribeTexture(slot, sources, part);
            if (slot == SLOT_BODY) {
                DescribeTear(mesh, part);
            }
        }
        result.parts.push_back(std::move(part));
    }
}

void CountFindings(const std::vector<Finding>& findings, CheckResult& result) {
    for (const Finding& f : findings) {
        (f.severity == Severity::Problem ? result.problems : result.notes)++;
    }
}

void CountFindings(CheckResult& result) {
    result.problems = result.notes = 0;
    CountFindings(result.findings, result);
    for (const FileCheck& file : result.files) {
        CountFindings(file.findings, result);
    }
    for (const PartOutcome& part : result.parts) {
        CountFindings(part.findings, result);
    }
}

// The bytes of a file given in memory, or null.
const std::vector<std::uint8_t>* BytesOf(const std::optional<std::vector<std::uint8_t>>& bytes) {
    return bytes ? &*bytes : nullptr;
}

// What stood at a file's path: as found when read from a folder; from memory, a file that
// is given is regular and one that is not is missing.
FileKind KindOf(const AssetBytes& assets, FileKind found,
                const std::optional<std::vector<std::uint8_t>>& bytes) {
    if (assets.fromPaths) {
        return found;
    }
    return bytes ? FileKind::Regular : FileKind::Missing;
}

// The top-left size x size corner of the shared buffer, as a texture of that size reads
// it: pixels outside the buffer (all of them, of a buffer that could not be had) read as
// white, as ReadImagePixel has them. Row by row, as the rows lie in the buffer.
ImageBuffer* CopyCorner(const ImageBuffer* image, int size) {
    ImageBuffer* corner = CreateImage(size, size, 0xFFFFFFFF);
    if (corner->pixels == nullptr) {
        return corner;
    }
    const int rows = std::min(size, image->height);
    const int columns = std::min(size, image->width);
    for (int y = 0; y < rows; y++) {
        std::memcpy(corner->pixels + static_cast<std::size_t>(y) * size,
                    image->pixels + static_cast<std::size_t>(y) * image->width,
                    sizeof(std::uint32_t) * static_cast<std::size_t>(columns));
    }
    return corner;
}

} // namespace

void FreeFigureRead(FigureRead& read) {
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
        FreeMeshSlot(read.meshes[slot]);
        if (read.pictures[slot] != nullptr) {
            DestroyImage(read.pictures[slot]);
            read.pictures[slot] = nullptr;
        }
    }
}

AssetBytes ReadAssetFolder(const std::string& folder) {
    AssetBytes assets{};
    assets.fromPaths = true;
    // A folder deleted or renamed (while a preview watches it) leaves nothing to check.
    int folderError = 0;
    assets.folderGone = KindAt(folder, folderError) == FileKind::Missing;
    for (int slot = SLOT_BODY; slot <= SLOT_FACE && !assets.folderGone; slot++) {
        assets.meshKinds[slot - 1] =
            KindAt(JoinPath(folder, FigurePartOf(slot).meshFile), assets.meshErrors[slot - 1]);
        assets.pictureKinds[slot - 1] = KindAt(JoinPath(folder, FigurePartOf(slot).pictureFile),
                                               assets.pictureErrors[slot - 1]);
    }
    return assets;
}

CheckResult CheckAssets(const std::string& folder, const AssetBytes& assets) {
    FigureRead read{};
    CheckResult result = CheckAssetsKeeping(folder, assets, read);
    FreeFigureRead(read);
    return result;
}

CheckResult CheckAssetsKeeping(const std::string& folder, const AssetBytes& assets,
                               FigureRead& read) {
    CheckResult result{};
    result.folderMode = true;
    result.folder = folder;
    if (assets.fromPaths && assets.folderGone) {
        result.folderGone = true;
        Add(result.findings, Severity::Problem, 0, "folder-gone",
            "the folder " + folder +
                " is gone: it was deleted or renamed (or never made), so there is nothing to read");
        CountFindings(result);
        return result;
    }
    // Pictures first, into one shared buffer, as LoadTextures reads them.
    ImageBuffer* image = CreateImage(FIGURE_PICTURE_BUFFER_SIZE, FIGURE_PICTURE_BUFFER_SIZE);
    std::vector<FileCheck> pictures;
    BmpReport stored[4] = {};
    TextureSources sources = {};
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
        FileCheck check = CheckPicture(
            JoinPath(folder, FigurePartOf(slot).pictureFile), BytesOf(assets.pictures[slot - 1]),
            KindOf(assets, assets.pictureKinds[slot - 1], assets.pictures[slot - 1]),
            assets.pictureErrors[slot - 1], image, FigurePartOf(slot).pictureSize,
            FigurePartOf(slot).pictureSize);
        stored[slot] = check.picture;
        CountTextureSources(slot, stored, sources);
        read.pictures[slot] = CopyCorner(image, FigurePartOf(slot).pictureSize);
        pictures.push_back(std::move(check));
    }
    DestroyImage(image);
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
        result.files.push_back(CheckMesh(
            JoinPath(folder, FigurePartOf(slot).meshFile), BytesOf(assets.meshes[slot - 1]),
            KindOf(assets, assets.meshKinds[slot - 1], assets.meshes[slot - 1]),
            assets.meshErrors[slot - 1], read.meshes[slot]));
        result.files.push_back(std::move(pictures[slot - 1]));
    }
    DescribeParts(result, sources, read.meshes);
    CountFindings(result);
    return result;
}

CheckResult CheckFiles(const std::vector<std::string>& paths) {
    CheckResult result{};
    ImageBuffer* image = CreateImage(FIGURE_PICTURE_BUFFER_SIZE, FIGURE_PICTURE_BUFFER_SIZE);
    for (const std::string& path : paths) {
        // Only the first bytes are read here, to tell a picture by its "BM" or as another
        // program's picture.
        OpenedFile file{};
        char start[16] = {};
        const bool opened = OpenFileForReading(path, file);
        const std::int64_t got = opened ? ReadFileAt(file, 0, start, sizeof start) : 0;
        const std::string_view head(start, got > 0 ? static_cast<std::size_t>(got) : 0);
        const bool bmpStart = head.substr(0, 2) == "BM" || IsPictureContent(ContentOf(head));
        CloseFile(file);
        const int error = opened ? 0 : file.error;
        const std::string name = FileNameOf(path);
        const bool meshName = name.size() >= 2 && name.compare(name.size() - 2, 2, ".x") == 0;
        const bool bmpName = name.size() >= 4 && name.compare(name.size() - 4, 4, ".bmp") == 0;
        if (!bmpName && (meshName || !bmpStart)) {
            MeshSlot mesh{};
            result.files.push_back(CheckMesh(path, nullptr, file.kind, error, mesh));
            FreeMeshSlot(mesh);
            continue;
        }
        // A picture named as one of the program's gets that file's texture size.
        int declared = 0;
        for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
            declared =
                name == FigurePartOf(slot).pictureFile ? FigurePartOf(slot).pictureSize : declared;
        }
        std::fill_n(image->pixels, FIGURE_PICTURE_BUFFER_SIZE * FIGURE_PICTURE_BUFFER_SIZE,
                    NO_COLOUR_FILL);
        result.files.push_back(
            CheckPicture(path, nullptr, file.kind, error, image, declared, declared));
    }
    DestroyImage(image);
    CountFindings(result);
    return result;
}
