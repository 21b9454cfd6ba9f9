// Models of other programs into a figure. Open Asset Import reads every format; this file
// picks the parts by name, applies the node transforms and the model's own axes and
// units, welds the vertices that the mesh file shares, fits and simplifies, and makes
// each part's picture from its material.
#include "tools/convert/model_import.h"

#include <assimp/DefaultLogger.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/LogStream.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "formats/file_read.h"
#include "mesh/figure_parts.h"
#include "tools/check/asset_check.h"
#include "tools/common/terminal_text.h"
#include "tools/convert/arm_fit.h"
#include "tools/convert/import_guard.h"
#include "tools/convert/material_pack.h"
#include "tools/convert/mesh_simplify.h"
#include "tools/convert/model_folder.h"
#include "tools/convert/orientation.h"
#include "tools/convert/picture_decode.h"
#include "tools/convert/picture_search.h"
#include "tools/convert/vertex_normals.h"

namespace {

// --- reading files -------------------------------------------------------------------
// assimp opens the model and every file it names (buffers, material libraries) through
// this one system, so that only regular files are read, never blocking on a FIFO or a
// device, and the bytes held for one model stay bounded.

struct ModelReading {
    std::uint64_t bytesRead = 0;
    std::string refusal; // the first file refused, and why
    ModelFolder folder;  // where the model's files may be
    std::string outside; // the first file named outside it, refused whatever the reader does
    std::vector<std::string> missingMaterials; // material files named but not there
};

// Whether the reader may have path; a path outside the model's folder is kept for the
// refusal.
bool MayRead(ModelReading& reading, const std::string& path) {
    if (!InModelFolder(reading.folder, path)) {
        if (reading.outside.empty()) {
            reading.outside = OutsideWords(path);
        }
        return false;
    }
    return true;
}

// A material file that is not there, kept for a warning.
void NoteIfMissingMaterial(ModelReading& reading, const std::string& path, FileKind kind) {
    const bool material = path.size() > 4 && (path.compare(path.size() - 4, 4, ".mtl") == 0 ||
                                              path.compare(path.size() - 4, 4, ".MTL") == 0);
    if (material && kind == FileKind::Missing &&
        std::find(reading.missingMaterials.begin(), reading.missingMaterials.end(), path) ==
            reading.missingMaterials.end()) {
        reading.missingMaterials.push_back(path);
    }
}

std::string PathWords(const std::string& path, FileKind kind) {
    const std::string words = KindWords(kind);
    if (!words.empty()) {
        return path + ": " + words + ", not a file";
    }
    if (kind == FileKind::Missing) {
        return path + ": no such file";
    }
    return path + ": cannot be read (permission or a read error)";
}

// assimp's interfaces for reading are classes to derive from; these two are the only
// ones in the tool, and they do no more than hand over bytes already read.
class HeldStream : public Assimp::IOStream {
  public:
    explicit HeldStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    size_t Read(void* buffer, size_t size, size_t count) override {
        if (size == 0 || count == 0) {
            return 0;
        }
        const size_t whole = std::min(count, (bytes_.size() - position_) / size);
        if (whole == 0) {
            return 0; // an empty file holds no bytes to copy from
        }
        std::memcpy(buffer, bytes_.data() + position_, whole * size);
        position_ += whole * size;
        return whole;
    }
    size_t Write(const void*, size_t, size_t) override {
        return 0;
    }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        size_t to = offset;
        if (origin == aiOrigin_CUR) {
            to = position_ + offset;
        } else if (origin == aiOrigin_END) {
            // assimp hands the distance back from the end as an unsigned wrap-around.
            to = bytes_.size() + offset;
        }
        if (to > bytes_.size()) {
            return aiReturn_FAILURE;
        }
        position_ = to;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override {
        return position_;
    }
    size_t FileSize() const override {
        return bytes_.size();
    }
    void Flush() override {}

  private:
    std::vector<std::uint8_t> bytes_;
    size_t position_ = 0;
};

class RegularFileSystem : public Assimp::IOSystem {
  public:
    explicit RegularFileSystem(ModelReading& reading) : reading_(reading) {}
    bool Exists(const char* path) const override {
        if (!MayRead(reading_, path)) {
            return false;
        }
        OpenedFile file{};
        const bool regular = OpenFileForReading(path, file);
        CloseFile(file);
        NoteIfMissingMaterial(reading_, path, file.kind);
        return regular;
    }
    char getOsSeparator() const override {
        return '/';
    }
    Assimp::IOStream* Open(const char* path, const char* mode) override {
        if (mode == nullptr || std::strchr(mode, 'w') != nullptr ||
            std::strchr(mode, 'a') != nullptr) {
            return nullptr;
        }
        if (!MayRead(reading_, path)) {
            return nullptr;
        }
        OpenedFile file{};
        if (!OpenFileForReading(path, file)) {
            NoteIfMissingMaterial(reading_, path, file.kind);
            // A file that is not there may be a guess of the importer's; one that is there
            // but no regular file is worth the person's knowing.
            if (file.kind != FileKind::Missing && reading_.refusal.empty()) {
                reading_.refusal = PathWords(path, file.kind);
            }
            return nullptr;
        }
        if (file.size > MAX_MODEL_FILE_BYTES || reading_.bytesRead + file.size > MAX_MODEL_BYTES) {
            if (reading_.refusal.empty()) {
                reading_.refusal = std::string(path) + ": too large (" + std::to_string(file.size) +
                                   " bytes; at most " + std::to_string(MAX_MODEL_FILE_BYTES) +
                                   " a file and " + std::to_string(MAX_MODEL_BYTES) + " a model)";
            }
            CloseFile(file);
            return nullptr;
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const std::int64_t read = ReadFileChunk(file, bytes.data() + got, bytes.size() - got);
            if (read <= 0) {
                break;
            }
            got += static_cast<std::size_t>(read);
        }
        CloseFile(file);
        // A file that shrank while it was read gives what it held.
        bytes.resize(got);
        reading_.bytesRead += got;
        return new HeldStream(std::move(bytes));
    }
    void Close(Assimp::IOStream* stream) override {
        delete stream;
    }

  private:
    ModelReading& reading_;
};

// What assimp says is an error while it reads. Of a damaged geometry that it mended on
// its own guess (an empty face, an index past the vertices) the model is refused, with the
// first such message, which names the damage; the others (a material that is not there)
// change nothing that the tool makes, and are shown only with --verbose, with the rest
// of assimp's messages.
std::vector<std::string> importErrors;

class ErrorCapture : public Assimp::LogStream {
  public:
    void write(const char* message) override {
        if (message != nullptr && importErrors.size() < 100) {
            importErrors.push_back(message);
        }
    }
};

// assimp's messages for --verbose, on stderr as a terminal may show them: they quote
// the model's names.
class SafeStderr : public Assimp::LogStream {
  public:
    void write(const char* message) override {
        if (message != nullptr) {
            std::string text = TerminalSafe(message);
            // Its own line end kept as one.
            if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\\n") == 0) {
                text.resize(text.size() - 2);
            }
            std::fprintf(stderr, "%s\n", text.c_str());
        }
    }
};

// assimp's error without its own prefix ("Error, T0: "), on one line.
std::string ImportErrorText(const std::string& message);

bool DamagesGeometry(const std::string& message) {
    const std::string lower = ImportErrorText(message);
    std::string words;
    for (char c : lower) {
        words += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const char* word : {"face", "index", "indices", "vertex", "vertices"}) {
        if (words.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// --- names ---------------------------------------------------------------------------

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && Lower(text.substr(text.size() - end.size())) == end;
}

// One line: assimp's messages may hold line breaks and runs of blanks.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (blank) {
            if (!out.empty() && out.back() != ' ') {
                out += ' ';
            }
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

std::string ImportErrorText(const std::string& message) {
    std::string text = OneLine(message);
    const std::size_t colon = text.find(": ");
    if (text.rfind("Error", 0) == 0 && colon != std::string::npos) {
        text = text.substr(colon + 2);
    }
    return text;
}

// Which part a name picks, or -1.
int PartOfName(const std::string& name, const ConvertOptions& options) {
    for (int part = 0; part < 3; ++part) {
        if (NamePicksPart(name, part, options.partNames[part])) {
            return part;
        }
    }
    return -1;
}

// A mesh as the node tree places it.
struct MeshInstance {
    unsigned mesh;
    double transform[4][4]; // row-major, applied to column vectors
    int part;               // -1 when no name picks it
    std::string nodeName;   // of the node that places it
};

void Multiply(const double a[4][4], const double b[4][4], double out[4][4]) {
    double result[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            result[r][c] =
                a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
        }
    }
    std::memcpy(out, result, sizeof result);
}

void FromAssimp(const aiMatrix4x4& m, double out[4][4]) {
    const ai_real* values = &m.a1;
    for (int i = 0; i < 16; ++i) {
        out[i / 4][i % 4] = values[i];
    }
}

// Walks the node tree: the nearest node whose name picks a part decides, then the mesh's
// own name, then its material's.
void CollectInstances(const aiScene* scene, const aiNode* node, const double parent[4][4],
                      int nodePart, const ConvertOptions& options,
                      std::vector<MeshInstance>& instances, int depth) {
    if (depth > static_cast<int>(MAX_NODE_DEPTH)) {
        return;
    }
    double local[4][4];
    FromAssimp(node->mTransformation, local);
    double global[4][4];
    Multiply(parent, local, global);
    const int own = PartOfName(node->mName.C_Str(), options);
    const int part = own >= 0 ? own : nodePart;
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        const unsigned index = node->mMeshes[i];
        if (index >= scene->mNumMeshes) {
            continue;
        }
        const aiMesh* mesh = scene->mMeshes[index];
        MeshInstance instance{index, {}, part, node->mName.C_Str()};
        std::memcpy(instance.transform, global, sizeof global);
        if (options.whole) {
            instance.part = 0;
        } else if (instance.part < 0) {
            instance.part = PartOfName(mesh->mName.C_Str(), options);
        }
        if (instance.part < 0 && mesh->mMaterialIndex < scene->mNumMaterials) {
            instance.part =
                PartOfName(scene->mMaterials[mesh->mMaterialIndex]->GetName().C_Str(), options);
        }
        instances.push_back(instance);
    }
    for (unsigned i = 0; i < node->mNumChildren; ++i) {
        CollectInstances(scene, node->mChildren[i], global, part, options, instances, depth + 1);
    }
}

void AddNames(std::vector<std::string>& names, const std::string& name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
    }
}

std::string NameList(const std::vector<std::string>& names) {
    if (names.empty()) {
        return "none";
    }
    std::string out;
    const std::size_t shown = std::min<std::size_t>(names.size(), 12);
    for (std::size_t i = 0; i < shown; ++i) {
        out += (i ? ", \"" : "\"") + OneLine(names[i]) + "\"";
    }
    if (names.size() > shown) {
        out += " and " + std::to_string(names.size() - shown) + " more";
    }
    return out;
}

bool BeginsWithHead(const std::string& name) {
    return Lower(name).rfind("head", 0) == 0;
}

bool NamesHead(const aiScene* scene, const MeshInstance& instance) {
    const aiMesh* mesh = scene->mMeshes[instance.mesh];
    return BeginsWithHead(instance.nodeName) || BeginsWithHead(mesh->mName.C_Str()) ||
           (mesh->mMaterialIndex < scene->mNumMaterials &&
            BeginsWithHead(scene->mMaterials[mesh->mMaterialIndex]->GetName().C_Str()));
}

// Every mesh finds a part unless the person picked the parts by name. A model that names
// no part becomes the figure whole: all of it in the body, but for a mesh of its own
// named for the head (by its node, itself or its material), which goes to the face so
// that it keeps its own picture. Of a model that names some parts (a material called
// "Body.jpg"), the meshes that no name picks join the body, or the face for a head, so
// that no figure loses its head to a name. Says where the whole model went, or "" when
// parts were picked by name.
std::string ChooseParts(const aiScene* scene, const ConvertOptions& options,
                        std::vector<MeshInstance>& instances, std::vector<std::string>& notes) {
    if (options.whole) {
        return "the whole model is in the body";
    }
    const bool chosen = !options.partNames[0].empty() || !options.partNames[1].empty() ||
                        !options.partNames[2].empty();
    bool picked[3] = {false, false, false};
    bool anyPicked = false;
    for (const MeshInstance& instance : instances) {
        if (instance.part >= 0) {
            picked[instance.part] = anyPicked = true;
        }
    }
    if (chosen && anyPicked) {
        return "";
    }
    std::size_t heads = 0, joined = 0;
    std::vector<std::string> joinedNames;
    for (MeshInstance& instance : instances) {
        if (instance.part >= 0) {
            continue;
        }
        const bool head = !picked[2] && NamesHead(scene, instance);
        instance.part = head ? 2 : 0;
        heads += head ? 1 : 0;
        joined += head ? 0 : 1;
        const aiMesh* mesh = scene->mMeshes[instance.mesh];
        AddNames(joinedNames, mesh->mName.length ? mesh->mName.C_Str() : instance.nodeName);
    }
    if (!anyPicked && joined == 0) {
        // Heads alone: the whole of it is the body.
        for (MeshInstance& instance : instances) {
            instance.part = 0;
        }
        heads = 0;
    }
    if (anyPicked) {
        if (heads + joined > 0) {
            notes.push_back("the meshes that no name picks go into " +
                            std::string(heads > 0 && joined > 0 ? "the body and the face"
                                        : heads > 0             ? "the face"
                                                                : "the body") +
                            ": " + NameList(joinedNames));
        }
        return "";
    }
    notes.push_back(std::string("no node, mesh or material is named for the body, hair or face, so "
                                "the whole model is the figure") +
                    (heads > 0 ? ", its head mesh the face" : "") +
                    " (--body, --hair and --face pick parts by name)");
    return heads > 0 ? "the whole model is in the body and the face"
                     : "the whole model is in the body";
}

// Marks the parts that a node's name picks, with or without meshes under it.
void MarkNamedParts(const aiNode* node, const ConvertOptions& options, bool named[3], int depth) {
    if (depth > static_cast<int>(MAX_NODE_DEPTH)) {
        return;
    }
    const int part = PartOfName(node->mName.C_Str(), options);
    if (part >= 0) {
        named[part] = true;
    }
    for (unsigned i = 0; i < node->mNumChildren; ++i) {
        MarkNamedParts(node->mChildren[i], options, named, depth + 1);
    }
}

// --- axes and units --------------------------------------------------------------------

// FBX files say which of their axes is up, forward and right: turned here into ours
// (y up, facing +z). assimp leaves them to the caller, and Blender's own files, whose
// axes are Blender's always; other formats have none, or (COLLADA) are turned by assimp
// itself.
void ModelAxes(const aiScene* scene, bool blender, double axes[4][4]) {
    const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::memcpy(axes, identity, sizeof identity);
    const aiMetadata* meta = scene->mMetaData;
    std::int32_t up = 1, upSign = 1, front = 2, frontSign = 1, coord = 0, coordSign = 1;
    if (blender) {
        // Blender is z up and its front looks along -y: its (x, y, z) is our (x, -z, y).
        const double turn[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}};
        std::memcpy(axes, turn, sizeof turn);
        return;
    }
    if (meta == nullptr || !meta->Get("UpAxis", up)) {
        return;
    }
    meta->Get("UpAxisSign", upSign);
    meta->Get("FrontAxis", front);
    meta->Get("FrontAxisSign", frontSign);
    meta->Get("CoordAxis", coord);
    meta->Get("CoordAxisSign", coordSign);
    const int indices[3] = {coord, up, front};
    const int signs[3] = {coordSign, upSign, frontSign};
    bool used[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        if (indices[i] < 0 || indices[i] > 2 || used[indices[i]]) {
            return; // not three different axes: left as they are
        }
        used[indices[i]] = true;
    }
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            axes[row][column] = indices[row] == column ? (signs[row] < 0 ? -1.0 : 1.0) : 0.0;
        }
    }
}

// --- geometry --------------------------------------------------------------------------

struct RawPart {
    std::vector<FigureVertex> vertices;
    std::vector<std::uint32_t> triangles;
    std::vector<std::uint32_t> vertexMaterial; // the material index of each vertex
    std::map<unsigned, std::size_t> materialTriangles;
};

// --- which way it stands -----------------------------------------------------------------

// The words of a joint's name: "Bip01 L UpperArm" and "LeftArm" both read as words.
std::vector<std::string> NameWords(const std::string& name) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool upperAfterLower =
            std::isupper(c) && i > 0 && std::islower(static_cast<unsigned char>(name[i - 1]));
        if (!std::isalpha(c) || upperAfterLower) {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        }
        if (std::isalpha(c)) {
            word += static_cast<char>(std::tolower(c));
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

bool HasWord(const std::vector<std::string>& words, std::initializer_list<const char*> any) {
    for (const std::string& word : words) {
        for (const char* a : any) {
            if (word.find(a) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

bool HasExactWord(const std::vector<std::string>& words, std::initializer_list<const char*> any) {
    for (const std::string& word : words) {
        for (const char* a : any) {
            if (word == a) {
                return true;
            }
        }
    }
    return false;
}

// What the model tells of its axes: whether its format states them (and they were
// applied), and where its skeleton's head, lower body and arms are, from the bind pose
// of the bones of the meshes taken.
OrientationClues GatherOrientationClues(const aiScene* scene, const std::string& path,
                                        const std::vector<MeshInstance>& instances) {
    OrientationClues clues;
    std::int32_t up = 0;
    const bool fbxAxes = scene->mMetaData != nullptr && scene->mMetaData->Get("UpAxis", up);
    const struct {
        const char* ending;
        const char* format;
    } stating[] = {{".gltf", "glTF"},
                   {".glb", "glTF"},
                   {".dae", "COLLADA"},
                   {".zae", "COLLADA"},
                   {".blend", "Blender"}};
    for (const auto& s : stating) {
        if (EndsWith(path, s.ending)) {
            clues.stated = true;
            clues.format = s.format;
        }
    }
    for (const char* quake : {".md2", ".md3", ".mdl", ".mdc"}) {
        if (EndsWith(path, quake)) {
            clues.format = quake + 1;
            clues.habitFront = 0;
        }
    }
    if (EndsWith(path, ".fbx") && fbxAxes) {
        clues.stated = true;
        clues.format = "FBX";
    }
    double sums[4][3] = {};
    int counts[4] = {0, 0, 0, 0}; // head, lower, left, right
    std::set<std::string> seen;
    for (const MeshInstance& instance : instances) {
        const aiMesh* mesh = scene->mMeshes[instance.mesh];
        if (instance.part < 0 || mesh->mBones == nullptr) {
            continue;
        }
        for (unsigned b = 0; b < mesh->mNumBones; ++b) {
            const aiBone* bone = mesh->mBones[b];
            if (bone == nullptr || !seen.insert(bone->mName.C_Str()).second) {
                continue;
            }
            const std::vector<std::string> words = NameWords(bone->mName.C_Str());
            int kind = -1;
            if (HasWord(words, {"head", "neck"})) {
                kind = 0;
            } else if (HasWord(words, {"pelvis", "hip", "thigh", "leg", "spine"})) {
                kind = 1;
            } else if (HasWord(words, {"arm", "shoulder", "clavicle", "elbow", "wrist", "hand"})) {
                kind = HasExactWord(words, {"left", "l"})    ? 2
                       : HasExactWord(words, {"right", "r"}) ? 3
                                                             : -1;
            }
            if (kind < 0) {
                continue;
            }
            // The bind pose: the bone's origin in the mesh, then where the node puts it.
            aiMatrix4x4 bind = bone->mOffsetMatrix;
            bind.Inverse();
            const double p[3] = {bind.a4, bind.b4, bind.c4};
            const double(*m)[4] = instance.transform;
            const double previous[3] = {sums[kind][0], sums[kind][1], sums[kind][2]};
            for (int r = 0; r < 3; ++r) {
                const double value = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3];
                if (!std::isfinite(value)) {
                    kind = -1;
                }
                sums[kind < 0 ? 0 : kind][r] += kind < 0 ? 0.0 : value;
            }
            counts[kind < 0 ? 0 : kind] += kind < 0 ? 0 : 1;
            if (kind >= 2 && HasWord(words, {"arm", "shoulder", "clavicle"}) &&
                !HasWord(words, {"fore", "lower", "hand"})) {
                clues.armJoints.push_back({sums[kind][0] - previous[0], sums[kind][1] - previous[1],
                                           sums[kind][2] - previous[2]});
            }
        }
    }
    bool* has[4] = {&clues.hasHead, &clues.hasLower, &clues.hasLeft, &clues.hasRight};
    double* at[4] = {clues.head, clues.lower, clues.left, clues.right};
    for (int k = 0; k < 4; ++k) {
        *has[k] = counts[k] > 0;
        for (int r = 0; r < 3 && counts[k] > 0; ++r) {
            at[k][r] = sums[k][r] / counts[k];
        }
    }
    return clues;
}

// Turns all parts upright and to the camera, and says how it chose. Gives the height of
// the skeleton's shoulders above its lowest point, or -1 without them.
double StandUpright(const aiScene* scene, const std::string& path, const ConvertOptions& options,
                    const std::vector<MeshInstance>& instances, RawPart raw[3],
                    std::vector<std::string>& notes) {
    const OrientationClues clues = GatherOrientationClues(scene, path, instances);
    std::vector<ShapeView> shape;
    for (int part = 0; part < 3; ++part) {
        shape.push_back({&raw[part].vertices, &raw[part].triangles});
    }
    const Orientation orientation =
        ChooseOrientation(clues, shape, options.upAxis, options.upSign, options.turnDegrees);
    for (int part = 0; part < 3; ++part) {
        TurnVertices(orientation, raw[part].vertices);
    }
    notes.push_back(orientation.words + "; --up and --turn choose otherwise");
    // The shoulders: on each side, the arm joint nearest the centre line, turned as the
    // vertices were; their height above the lowest vertex.
    double nearest[2] = {HUGE_VAL, HUGE_VAL}, heightOf[2] = {0.0, 0.0};
    for (const auto& joint : clues.armJoints) {
        double p[3];
        for (int r = 0; r < 3; ++r) {
            const double(*m)[3] = orientation.rows;
            p[r] = m[r][0] * joint[0] + m[r][1] * joint[1] + m[r][2] * joint[2];
        }
        const int side = p[0] < 0.0 ? 0 : 1;
        if (std::fabs(p[0]) < nearest[side]) {
            nearest[side] = std::fabs(p[0]);
            heightOf[side] = p[1];
        }
    }
    if (nearest[0] == HUGE_VAL || nearest[1] == HUGE_VAL) {
        return -1.0;
    }
    double lowest = HUGE_VAL;
    for (int part = 0; part < 3; ++part) {
        for (std::uint32_t index : raw[part].triangles) {
            lowest = std::min(lowest, static_cast<double>(raw[part].vertices[index].y));
        }
    }
    return 0.5 * (heightOf[0] + heightOf[1]) - lowest;
}

bool AddInstance(const aiMesh* mesh, const MeshInstance& instance, RawPart& raw,
                 std::string& problem) {
    const double(*m)[4] = instance.transform;
    // Normals go through the inverse transpose of the upper 3 x 3 (its cofactors).
    double n[3][3];
    n[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    n[0][1] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    n[0][2] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    n[1][0] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    n[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    n[1][2] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    n[2][0] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    n[2][1] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    n[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const double determinant = m[0][0] * n[0][0] + m[0][1] * n[0][1] + m[0][2] * n[0][2];
    const std::size_t first = raw.vertices.size();
    for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
        const aiVector3D& p = mesh->mVertices[i];
        FigureVertex vertex{};
        const double x = m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3];
        const double y = m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3];
        const double z = m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3];
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
            problem = "a vertex position that is not a finite number";
            return false;
        }
        vertex.x = static_cast<float>(x);
        vertex.y = static_cast<float>(y);
        vertex.z = static_cast<float>(z);
        double nx = 0.0, ny = 1.0, nz = 0.0;
        if (mesh->mNormals != nullptr) {
            const aiVector3D& q = mesh->mNormals[i];
            nx = n[0][0] * q.x + n[0][1] * q.y + n[0][2] * q.z;
            ny = n[1][0] * q.x + n[1][1] * q.y + n[1][2] * q.z;
            nz = n[2][0] * q.x + n[2][1] * q.y + n[2][2] * q.z;
        }
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (!(length > 0.0) || !std::isfinite(length)) {
            nx = 0.0, ny = 1.0, nz = 0.0;
        } else {
            nx /= length, ny /= length, nz /= length;
        }
        vertex.nx = static_cast<float>(nx);
        vertex.ny = static_cast<float>(ny);
        vertex.nz = static_cast<float>(nz);
        if (mesh->mTextureCoords[0] != nullptr) {
            const aiVector3D& t = mesh->mTextureCoords[0][i];
            vertex.u = std::isfinite(t.x) ? t.x : 0.0f;
            vertex.v = std::isfinite(t.y) ? t.y : 0.0f;
        }
        raw.vertices.push_back(vertex);
        raw.vertexMaterial.push_back(mesh->mMaterialIndex);
    }
    std::size_t triangles = 0;
    const std::size_t firstIndex = raw.triangles.size();
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices != 3) {
            continue;
        }
        std::uint32_t corners[3];
        bool inside = true;
        for (int c = 0; c < 3; ++c) {
            inside = inside && face.mIndices[c] < mesh->mNumVertices;
            corners[c] = static_cast<std::uint32_t>(first + face.mIndices[c]);
        }
        if (!inside) {
            continue;
        }
        // A mirroring transform turns the triangles over: their winding is turned back.
        if (determinant < 0.0) {
            std::swap(corners[1], corners[2]);
        }
        raw.triangles.insert(raw.triangles.end(), corners, corners + 3);
        ++triangles;
    }
    raw.materialTriangles[mesh->mMaterialIndex] += triangles;
    // A mesh without normals of its own gets smooth ones, from where it is placed.
    if (mesh->mNormals == nullptr) {
        SmoothNormals(raw.vertices, first, raw.triangles.data() + firstIndex,
                      raw.triangles.size() - firstIndex);
    }
    return true;
}

struct VertexKey {
    std::uint32_t bits[8];
    bool operator==(const VertexKey& other) const {
        return std::memcmp(bits, other.bits, sizeof bits) == 0;
    }
};

struct VertexKeyHash {
    std::size_t operator()(const VertexKey& key) const {
        std::uint64_t hash = 1469598103934665603ull;
        for (std::uint32_t word : key.bits) {
            hash = (hash ^ word) * 1099511628211ull;
        }
        return static_cast<std::size_t>(hash);
    }
};

// One file vertex per distinct position, normal and texture coordinate (bit for bit), of
// those the triangles use, in the order of their first use.
void WeldPart(const RawPart& raw, PartData& part) {
    std::unordered_map<VertexKey, std::uint32_t, VertexKeyHash> seen;
    seen.reserve(raw.triangles.size() / 2);
    constexpr std::uint32_t NOT_SEEN = 0xFFFFFFFFu;
    std::vector<std::uint32_t> remap(raw.vertices.size(), NOT_SEEN);
    part.vertices.clear();
    part.triangles.resize(raw.triangles.size());
    for (std::size_t i = 0; i < raw.triangles.size(); ++i) {
        const std::uint32_t index = raw.triangles[i];
        if (remap[index] == NOT_SEEN) {
            FigureVertex vertex = raw.vertices[index];
            float* fields = &vertex.x;
            for (int f = 0; f < 8; ++f) {
                fields[f] = fields[f] == 0.0f ? 0.0f : fields[f]; // no negative zero
            }
            VertexKey key;
            std::memcpy(key.bits, &vertex, sizeof key.bits);
            const auto found = seen.emplace(key, static_cast<std::uint32_t>(part.vertices.size()));
            if (found.second) {
                part.vertices.push_back(vertex);
            }
            remap[index] = found.first->second;
        }
        part.triangles[i] = remap[index];
    }
}

// Texture coordinates that repeat the picture (2.3 for 0.3) are moved, a triangle at a
// time, by whole pictures into 0 to 1 where the triangle fits there: the texture repeats,
// so the picture is the same, and the files then say what they mean. A triangle that
// spans an edge of the picture keeps its coordinates.
void MoveIntoFirstPicture(RawPart& raw) {
    for (std::size_t t = 0; t + 2 < raw.triangles.size(); t += 3) {
        double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
        for (int c = 0; c < 3; ++c) {
            const FigureVertex& vertex = raw.vertices[raw.triangles[t + c]];
            low[0] = std::min(low[0], static_cast<double>(vertex.u));
            high[0] = std::max(high[0], static_cast<double>(vertex.u));
            low[1] = std::min(low[1], static_cast<double>(vertex.v));
            high[1] = std::max(high[1], static_cast<double>(vertex.v));
        }
        double shift[2] = {0.0, 0.0};
        for (int axis = 0; axis < 2; ++axis) {
            const double whole = std::floor(low[axis]);
            // Only a shift that brings the whole triangle into 0 to 1, and only a modest one.
            if (whole != 0.0 && high[axis] - whole <= 1.0 && std::fabs(whole) < 1e6) {
                shift[axis] = whole;
            }
        }
        if (shift[0] == 0.0 && shift[1] == 0.0) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t index = raw.triangles[t + c];
            FigureVertex vertex = raw.vertices[index];
            vertex.u = static_cast<float>(vertex.u - shift[0]);
            vertex.v = static_cast<float>(vertex.v - shift[1]);
            raw.triangles[t + c] = static_cast<std::uint32_t>(raw.vertices.size());
            raw.vertexMaterial.push_back(raw.vertexMaterial[index]);
            raw.vertices.push_back(vertex);
        }
    }
}

// --- pictures --------------------------------------------------------------------------

double LinearToSrgb(double value) {
    value = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    return value <= 0.0031308 ? value * 12.92 : 1.055 * std::pow(value, 1.0 / 2.4) - 0.055;
}

void MaterialColour(const aiMaterial* material, bool linear, std::uint8_t rgb[3]) {
    aiColor4D colour(0.8f, 0.8f, 0.8f, 1.0f);
    if (material != nullptr && material->Get(AI_MATKEY_BASE_COLOR, colour) != AI_SUCCESS) {
        material->Get(AI_MATKEY_COLOR_DIFFUSE, colour);
    }
    const float channels[3] = {colour.r, colour.g, colour.b};
    for (int c = 0; c < 3; ++c) {
        double value = std::isfinite(channels[c]) ? channels[c] : 0.8;
        value = linear ? LinearToSrgb(value) : (value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value));
        rgb[c] = static_cast<std::uint8_t>(std::lround(value * 255.0));
    }
}

bool TexturePath(const aiMaterial* material, std::string& path) {
    if (material == nullptr) {
        return false;
    }
    for (aiTextureType type : {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}) {
        aiString found;
        if (material->GetTextureCount(type) > 0 &&
            material->GetTexture(type, 0, &found) == AI_SUCCESS && found.length > 0) {
            path = found.C_Str();
            return true;
        }
    }
    return false;
}

// The bytes of a picture file that the model names, as the picture search finds it in
// the model's own folder tree; else the skin that shares the model's name. A picture
// found nowhere is no refusal: error says what was looked for, and where.
bool ReadPictureFile(const std::string& modelPath, const std::string& named,
                     std::vector<std::uint8_t>& bytes, std::string& path, bool& asNamed,
                     std::string& error) {
    if (!FindPictureFile(modelPath, named, path, asNamed) && !FindModelSkin(modelPath, path)) {
        error = "its picture \"" + OneLine(named) + "\" is not in the model's folder (looked " +
                PICTURE_SEARCH_WORDS + ", and for a picture named like the model)";
        return false;
    }
    OpenedFile file{};
    const bool regular = OpenFileForReading(path, file);
    const std::uint64_t size = file.size;
    CloseFile(file);
    if (!regular) {
        error = PathWords(path, file.kind);
        return false;
    }
    if (size > MAX_MODEL_FILE_BYTES) {
        error = path + ": too large for a picture (" + std::to_string(size) + " bytes)";
        return false;
    }
    FileBytes read{};
    if (!ReadFileBytes(path, read)) {
        error = PathWords(path, FileKind::Unreadable);
        return false;
    }
    bytes.assign(read.bytes.get(), read.bytes.get() + read.size);
    return true;
}

bool LoadTexture(const aiScene* scene, const std::string& modelPath, const std::string& named,
                 FigurePicture& picture, std::string& where, std::string& error) {
    const aiTexture* embedded = scene->GetEmbeddedTexture(named.c_str());
    std::string reason;
    if (embedded != nullptr) {
        const std::string label = modelPath + ": its picture \"" + OneLine(named) + "\"";
        if (embedded->pcData == nullptr) {
            error = label + ": holds no pixels";
            return false;
        }
        if (embedded->mHeight == 0) {
            if (!DecodePicture(reinterpret_cast<const std::uint8_t*>(embedded->pcData),
                               embedded->mWidth, picture, reason)) {
                error = label + ": " + reason;
                return false;
            }
            return true;
        }
        const long long pixels = static_cast<long long>(embedded->mWidth) * embedded->mHeight;
        if (pixels > MAX_DECODED_PIXELS) {
            error = label + ": too large";
            return false;
        }
        picture.width = static_cast<int>(embedded->mWidth);
        picture.height = static_cast<int>(embedded->mHeight);
        picture.rgb.resize(static_cast<std::size_t>(pixels) * 3);
        for (long long i = 0; i < pixels; ++i) {
            picture.rgb[i * 3] = embedded->pcData[i].r;
            picture.rgb[i * 3 + 1] = embedded->pcData[i].g;
            picture.rgb[i * 3 + 2] = embedded->pcData[i].b;
        }
        return true;
    }
    if (!named.empty() && named[0] == '*') {
        error = "its picture \"" + OneLine(named) + "\" is not in the model";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::string path;
    bool asNamed = false;
    if (!ReadPictureFile(modelPath, named, bytes, path, asNamed, error)) {
        return false;
    }
    if (!DecodePicture(bytes.data(), bytes.size(), picture, reason)) {
        error = path + ": " + reason;
        return false;
    }
    // Where it was found, when that is not where the model said.
    where = asNamed ? std::string() : path;
    return true;
}

// The picture of a part: the looks of all its materials (each one's picture where it has
// one that can be had, else its colour), packed into one picture of the part's size.
void MakePartPicture(const aiScene* scene, const std::string& modelPath, bool linearColours,
                     int size, RawPart& raw, const std::string& partName, FigurePicture& picture,
                     std::vector<std::string>& notes) {
    std::map<unsigned, MaterialLook> looks;
    for (const auto& entry : raw.materialTriangles) {
        const unsigned material = entry.first;
        const aiMaterial* m =
            material < scene->mNumMaterials ? scene->mMaterials[material] : nullptr;
        MaterialLook& look = looks[material];
        look.name = m != nullptr ? OneLine(m->GetName().C_Str()) : std::string();
        MaterialColour(m, linearColours, look.rgb);
        std::string texture;
        if (!TexturePath(m, texture)) {
            continue;
        }
        std::string missing, where;
        if (LoadTexture(scene, modelPath, texture, look.picture, where, missing)) {
            look.hasPicture = true;
            if (!where.empty()) {
                notes.push_back(partName + ": its picture \"" + OneLine(texture) +
                                "\" is not where the model says: " + where + " is used");
            }
        } else {
            // A picture that cannot be had costs the material its picture, never the model.
            notes.push_back(partName + ": " + missing + ": the material's colour is used instead");
        }
    }
    MoveIntoFirstPicture(raw);
    std::string coverage;
    picture = PackMaterials(raw.vertices, raw.triangles, raw.vertexMaterial, looks, size, coverage);
    if (looks.size() > 1) {
        notes.push_back(partName + ": " + std::to_string(looks.size()) +
                        " materials in its one picture: " + coverage);
    }
}

// A part that draws nothing: one vertex, so that the scaling goes on past it, and no
// triangle.
void EmptyPart(PartData& part, int size) {
    part.vertices.assign(1, FigureVertex{0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f});
    part.triangles.clear();
    const std::uint8_t grey[3] = {200, 200, 200};
    part.picture = PlainPicture(size, size, grey);
}

std::string Rounded(double value);

// Pictures, welding and simplification, part by part: each part's picture made from its
// materials, its texture coordinates moved into the picture, one file vertex per distinct
// vertex, and a part too large simplified to fit.
bool FinishParts(const aiScene* scene, const std::string& path, const ConvertOptions& options,
                 RawPart (&raw)[3], const bool (&named)[3], const std::string& wholeModel,
                 FigureData& figure, std::vector<std::string>& notes, std::string& error) {
    // glTF, FBX and the OBJ of the modelling programs (Blender's "Kd" is its base colour as
    // it holds it) keep colours in linear light, the picture's bytes are as the eye sees
    // them; the colours of the older formats are taken as the eye sees them too.
    const bool linearColours = EndsWith(path, ".gltf") || EndsWith(path, ".glb") ||
                               EndsWith(path, ".fbx") || EndsWith(path, ".obj");
    for (int part = 0; part < 3; ++part) {
        const int size = FIGURE_PARTS[part].pictureSize;
        PartData& out = figure.parts[part];
        if (raw[part].triangles.empty()) {
            EmptyPart(out, size);
            out.emptyOnPurpose = !wholeModel.empty() ? wholeModel
                                 : named[part]
                                     ? "the nodes or meshes named for it hold no triangles"
                                     : "no name picks it";
            notes.push_back(std::string(FIGURE_PARTS[part].name) + ": " + out.emptyOnPurpose +
                            ", so it draws nothing");
            continue;
        }
        MakePartPicture(scene, path, linearColours, size, raw[part], FIGURE_PARTS[part].name,
                        out.picture, notes);
        WeldPart(raw[part], out);
        raw[part] = RawPart{};
        const std::size_t vertices = out.vertices.size(), triangles = out.triangles.size() / 3;
        if (vertices > options.maxVertices || triangles > MAX_PART_TRIANGLES) {
            if (!SimplifyPart(out, options.maxVertices)) {
                error = path + ": the " + FIGURE_PARTS[part].name + " (" +
                        std::to_string(vertices) + " vertices) cannot be simplified to " +
                        std::to_string(options.maxVertices);
                return false;
            }
            notes.push_back(std::string(FIGURE_PARTS[part].name) + ": simplified from " +
                            std::to_string(vertices) + " vertices and " +
                            std::to_string(triangles) + " triangles to " +
                            std::to_string(out.vertices.size()) + " vertices and " +
                            std::to_string(out.triangles.size() / 3) + " triangles, to fit " +
                            std::to_string(options.maxVertices) + " vertices");
        }
    }
    return true;
}

// The size and place: with --fit, or when the model is far from our figure's size, the
// size at which the arm swing tears least, standing on the ground on the centre line;
// otherwise its own units. Either way the tear is measured and told, with a warning when
// it is large.
bool FitToSwing(const std::string& path, const ConvertOptions& options, double shoulderHeight,
                FigureData& figure, std::vector<std::string>& notes, std::string& error) {
    double low[3], high[3];
    PartsBox(figure.parts, low, high);
    const double height = high[1] - low[1];
    // A model already of a figure's size, on the ground, that the swing tears little,
    // keeps its own units; any other is fitted.
    std::string why;
    if (!(height >= FIT_LOWEST && height <= FIT_HIGHEST)) {
        why = " since it is " + Rounded(height) + " tall";
    } else if (std::fabs(low[1]) > 0.05 * FIGURE_HEIGHT) {
        why = " since its feet are at height " + Rounded(low[1]);
    } else if (std::fabs(low[0] + high[0]) > 0.1 * height ||
               std::fabs(low[2] + high[2]) > 0.1 * height) {
        why = " since it stands off the centre line";
    } else if (BodyTear(figure.parts[0]) > TEAR_WARNING) {
        why = " since the arm swing would stretch " + Rounded(100.0 * BodyTear(figure.parts[0])) +
              " % of it as it is";
    }
    // A flat model (a plane on the ground) has no size to fit by: unless --fit asks, it
    // keeps its own.
    const bool flat = !(height > 0.0) || !std::isfinite(height);
    if (flat && !options.fit) {
        notes.push_back("it has no height, so it keeps its own size and place");
    }
    const bool farFromOurs = !why.empty() && !options.keepSize && !flat;
    std::string where;
    if (options.fit || farFromOurs) {
        if (!(height > 0.0) || !std::isfinite(height)) {
            error = path + ": it has no height, so it cannot be fitted";
            return false;
        }
        const ArmFit fit = ChooseArmFit(figure.parts, shoulderHeight);
        if (!ApplyFit(fit, figure.parts)) {
            error = path + ": it is too large to be fitted";
            return false;
        }
        char words[320];
        std::snprintf(words, sizeof words,
                      "fitted%s: %.6g tall, scaled by %.6g, feet at height 0, centred, at the "
                      "size where the arm swing tears it least%s",
                      options.fit ? "" : why.c_str(), fit.scale * height, fit.scale,
                      fit.atShoulders ? ", its shoulders at the swing's pivots" : "");
        notes.push_back(words);
        if (fit.armsOut && !fit.armsSwing) {
            std::snprintf(words, sizeof words,
                          "warning: it holds its arms out, but at no size from %g to %g do its "
                          "hands reach the arm swing: they stay still",
                          FIT_LOWEST, FIT_HIGHEST);
            notes.push_back(words);
        }
        where = fit.atShoulders ? "at the shoulders" : "";
    } else {
        char words[240];
        if (std::fabs(low[1]) > 0.05 * FIGURE_HEIGHT) {
            std::snprintf(words, sizeof words,
                          "its units are taken as file units: its feet are at height %.6g, not 0 "
                          "(--fit moves them there)",
                          low[1]);
            notes.push_back(words);
        }
        if (!(height >= FIT_LOWEST && height <= FIT_HIGHEST)) {
            std::snprintf(words, sizeof words,
                          "its units are taken as file units: it is %.6g tall, and our figure %.6g "
                          "(--fit scales it)",
                          height, FIGURE_HEIGHT);
            notes.push_back(words);
        }
    }
    const double tear = BodyTear(figure.parts[0]);
    notes.push_back(
        (tear > TEAR_WARNING ? "warning: " : "") + TearWords(tear, where) +
        (tear > TEAR_WARNING
             ? ", which tears as the arms swing" +
                   std::string(options.fit || farFromOurs ? "" : " (--fit finds a better size)")
             : ""));
    return true;
}

std::string Rounded(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// The probe: the model is a regular file that can be opened.
bool ProbeModel(const std::string& path, std::string& error) {
    OpenedFile probe{};
    const bool regular = OpenFileForReading(path, probe);
    CloseFile(probe);
    if (!regular) {
        error = PathWords(path, probe.kind);
        return false;
    }
    return true;
}

// Set-up and reading: assimp with the tool's own file system (regular files only, bounded
// bytes), its messages kept, and the post-processing the figure needs. Null with error
// set when the model cannot be read or its geometry is damaged.
const aiScene* ReadModel(const std::string& path, const ConvertOptions& options,
                         Assimp::Importer& importer, ModelReading& reading, std::string& error) {
    // Nesting the readers would recurse through past the stack, refused before they start.
    std::string tooDeep;
    if (!CheckModelNesting(path, tooDeep)) {
        error = path + ": " + tooDeep;
        return nullptr;
    }
    reading.folder = FolderOfModel(path, options.allowOutside);
    importer.SetIOHandler(new RegularFileSystem(reading));
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                                aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    importer.SetPropertyBool(AI_CONFIG_PP_FD_REMOVE, true);
    // Only triangles with two corners alike go: small ones (assimp's test is an area
    // below 1e-6, in the model's units) are real surface in a model in millimetres or of
    // fine detail.
    importer.SetPropertyBool(AI_CONFIG_PP_FD_CHECKAREA, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ANIMATIONS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_CAMERAS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_LIGHTS, false);
    // assimp's messages reach stderr only when asked for; its errors are always kept.
    importErrors.clear();
    Assimp::DefaultLogger::create(
        nullptr, options.verbose ? Assimp::Logger::VERBOSE : Assimp::Logger::NORMAL, 0);
    if (options.verbose) {
        Assimp::DefaultLogger::get()->attachStream(
            new SafeStderr(), Assimp::Logger::Debugging | Assimp::Logger::Info |
                                  Assimp::Logger::Warn | Assimp::Logger::Err);
    }
    Assimp::DefaultLogger::get()->attachStream(new ErrorCapture(), Assimp::Logger::Err);
    // v is turned to count from the top of the picture, as the mesh file has it. Normals
    // that the model lacks are the tool's own (vertex_normals.h), made after.
    const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                           aiProcess_SortByPType | aiProcess_FindDegenerates | aiProcess_FlipUVs |
                           aiProcess_GlobalScale | aiProcess_ValidateDataStructure;
    const aiScene* scene = importer.ReadFile(path, flags);
    Assimp::DefaultLogger::kill();
    if (!reading.outside.empty()) {
        error = reading.outside;
        return nullptr;
    }
    if (scene != nullptr) {
        for (const std::string& message : importErrors) {
            if (DamagesGeometry(message)) {
                error = path + ": damaged: " + ImportErrorText(message);
                return nullptr;
            }
        }
    }
    if (scene == nullptr || scene->mRootNode == nullptr) {
        if (!reading.refusal.empty()) {
            error = reading.refusal;
        } else {
            std::string reason = OneLine(importer.GetErrorString());
            if (reason.find("bad_alloc") != std::string::npos) {
                reason = "it asks for more memory than the tool takes";
            }
            error = path + ": cannot be read as a model" + (reason.empty() ? "" : ": " + reason);
        }
        return nullptr;
    }
    // A tree deeper than the walks below go would lose the parts below that depth.
    if (NodeTreeDepth(scene->mRootNode, MAX_NODE_DEPTH) > MAX_NODE_DEPTH) {
        error = path + ": " + TooDeepWords();
        return nullptr;
    }
    return scene;
}

// The collection: every mesh as the node tree places it, turned into our axes, each into
// the part its names (or the whole-model rule) choose.
bool CollectParts(const aiScene* scene, const std::string& path, const ConvertOptions& options,
                  std::vector<MeshInstance>& instances, RawPart (&raw)[3], bool (&named)[3],
                  std::string& wholeModel, std::vector<std::string>& notes, std::string& error) {
    double axes[4][4];
    ModelAxes(scene, EndsWith(path, ".blend"), axes);
    CollectInstances(scene, scene->mRootNode, axes, -1, options, instances, 0);
    if (instances.empty()) {
        error = path + ": holds no mesh";
        return false;
    }
    wholeModel = ChooseParts(scene, options, instances, notes);

    MarkNamedParts(scene->mRootNode, options, named, 0);
    std::vector<std::string> leftOut;
    for (const MeshInstance& instance : instances) {
        const aiMesh* mesh = scene->mMeshes[instance.mesh];
        if (instance.part >= 0) {
            named[instance.part] = true;
        }
        if (instance.part < 0) {
            AddNames(leftOut, mesh->mName.length ? mesh->mName.C_Str() : "(a mesh without a name)");
            continue;
        }
        std::string problem;
        if (!AddInstance(mesh, instance, raw[instance.part], problem)) {
            error = path + ": " + problem;
            return false;
        }
    }
    if (!leftOut.empty()) {
        notes.push_back("left out, since no name picks a part for them: meshes " +
                        NameList(leftOut));
    }
    if (raw[0].triangles.empty() && raw[1].triangles.empty() && raw[2].triangles.empty()) {
        error = path + ": its parts hold no triangles";
        return false;
    }
    return true;
}

// How many of the model's triangles the figure holds, after welding and simplification.
void TellTrianglesKept(const aiScene* scene, const std::vector<MeshInstance>& instances,
                       const FigureData& figure, std::vector<std::string>& notes) {
    std::size_t modelTriangles = 0;
    for (const MeshInstance& instance : instances) {
        modelTriangles += scene->mMeshes[instance.mesh]->mNumFaces;
    }
    std::size_t kept = 0;
    for (const PartData& part : figure.parts) {
        kept += part.triangles.size() / 3;
    }
    char words[160];
    std::snprintf(words, sizeof words,
                  "the figure holds %zu of the model's %zu triangles (%.1f %%)", kept,
                  modelTriangles,
                  modelTriangles > 0 ? 100.0 * static_cast<double>(kept) / modelTriangles : 0.0);
    notes.push_back(words);
}

} // namespace

bool NamePicksPart(const std::string& name, int part, const std::string& chosen) {
    if (!chosen.empty()) {
        return Lower(name) == Lower(chosen);
    }
    return Lower(name).rfind(FIGURE_PARTS[part].name, 0) == 0;
}

bool ImportModel(const std::string& path, const ConvertOptions& options, FigureData& figure,
                 std::vector<std::string>& notes, std::string& error) {
    if (!ProbeModel(path, error)) {
        return false;
    }
    ModelReading reading;
    Assimp::Importer importer;
    const aiScene* scene = ReadModel(path, options, importer, reading, error);
    if (scene == nullptr) {
        return false;
    }
    // The reader looks for the file the model names first, then guesses of its own.
    if (!reading.missingMaterials.empty()) {
        notes.push_back("warning: " + reading.missingMaterials.front() +
                        ": no such file (a material file the model names): its materials "
                        "are left as the reader's default");
    }
    std::vector<MeshInstance> instances;
    RawPart raw[3];
    bool named[3] = {false, false, false};
    std::string wholeModel;
    if (!CollectParts(scene, path, options, instances, raw, named, wholeModel, notes, error)) {
        return false;
    }
    const double shoulderHeight = StandUpright(scene, path, options, instances, raw, notes);
    if (!FinishParts(scene, path, options, raw, named, wholeModel, figure, notes, error)) {
        return false;
    }
    if (!FitToSwing(path, options, shoulderHeight, figure, notes, error)) {
        return false;
    }
    TellTrianglesKept(scene, instances, figure, notes);
    return true;
}
