// The figure as a model for other programs, built as an assimp scene and written by its
// exporters. The file axes are glTF's own (y up, facing +z), and OBJ's by custom, so the
// positions go out as they are; v is handed to assimp counted from the bottom, as it
// keeps texture coordinates, and its glTF exporter turns it back to count from the top.
#include "tools/convert/model_export.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "mesh/figure_parts.h"
#include "tools/convert/checked_export.h"
#include "tools/convert/file_replace.h"
#include "tools/convert/picture_decode.h"
#include "tools/convert/utf8_path.h"

namespace {

std::string LowerExtension(const std::string& path) {
    std::string extension = Utf8FromPath(PathFromUtf8(path).extension());
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

aiMesh* MakeMesh(const PartData& part, unsigned material, const std::string& name) {
    aiMesh* mesh = new aiMesh();
    mesh->mName = aiString(name);
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mMaterialIndex = material;
    const unsigned count = static_cast<unsigned>(part.vertices.size());
    mesh->mNumVertices = count;
    mesh->mVertices = new aiVector3D[count];
    mesh->mNormals = new aiVector3D[count];
    mesh->mTextureCoords[0] = new aiVector3D[count];
    mesh->mNumUVComponents[0] = 2;
    for (unsigned i = 0; i < count; ++i) {
        const FigureVertex& vertex = part.vertices[i];
        mesh->mVertices[i] = aiVector3D(vertex.x, vertex.y, vertex.z);
        mesh->mNormals[i] = aiVector3D(vertex.nx, vertex.ny, vertex.nz);
        mesh->mTextureCoords[0][i] = aiVector3D(vertex.u, static_cast<float>(1.0 - vertex.v), 0.0f);
    }
    const unsigned faces = static_cast<unsigned>(part.triangles.size() / 3);
    mesh->mNumFaces = faces;
    mesh->mFaces = new aiFace[faces];
    for (unsigned f = 0; f < faces; ++f) {
        mesh->mFaces[f].mNumIndices = 3;
        mesh->mFaces[f].mIndices = new unsigned[3];
        for (int c = 0; c < 3; ++c) {
            mesh->mFaces[f].mIndices[c] = part.triangles[f * 3 + c];
        }
    }
    return mesh;
}

// Moves every file of the folder made beside the model into the model's own folder.
bool MoveIntoPlace(const std::filesystem::path& made, const std::filesystem::path& folder,
                   std::string& error) {
    std::error_code code;
    for (const auto& entry : std::filesystem::directory_iterator(made, code)) {
        const std::filesystem::path to = folder / entry.path().filename();
        std::string why;
        if (!MoveOver(Utf8FromPath(entry.path()), Utf8FromPath(to), why)) {
            error = Utf8FromPath(to) + ": cannot be written: " + why;
            return false;
        }
    }
    if (code) {
        error = Utf8FromPath(made) + ": " + code.message();
        return false;
    }
    return true;
}

} // namespace

bool IsExportName(const std::string& path) {
    const std::string extension = LowerExtension(path);
    return extension == ".glb" || extension == ".gltf" || extension == ".obj";
}

bool ExportFigure(const FigureData& figure, const std::string& path, std::string& error) {
    const std::string extension = LowerExtension(path);
    const bool obj = extension == ".obj";
    const char* format = extension == ".glb" ? "glb2" : (obj ? "obj" : "gltf2");
    const std::filesystem::path target = PathFromUtf8(path);
    const std::string stem = Utf8FromPath(target.stem());

    std::unique_ptr<aiScene> scene(new aiScene());
    scene->mRootNode = new aiNode("figure");
    scene->mRootNode->mNumChildren = 3;
    scene->mRootNode->mChildren = new aiNode*[3];
    scene->mNumMaterials = 3;
    scene->mMaterials = new aiMaterial*[3];
    if (!obj) {
        scene->mNumTextures = 3;
        scene->mTextures = new aiTexture*[3];
    }
    std::vector<aiMesh*> meshes;
    std::vector<std::pair<std::string, std::string>> besideFiles; // name, PNG bytes
    for (int part = 0; part < 3; ++part) {
        const PartData& source = figure.parts[part];
        const std::string png = PictureToPng(source.picture);
        if (png.empty()) {
            error = path + ": the " + std::string(FIGURE_PARTS[part].name) +
                    "'s picture cannot be made";
            return false;
        }
        aiMaterial* material = new aiMaterial();
        const aiString name(FIGURE_PARTS[part].name);
        material->AddProperty(&name, AI_MATKEY_NAME);
        const aiColor4D white(1.0f, 1.0f, 1.0f, 1.0f);
        material->AddProperty(&white, 1, AI_MATKEY_COLOR_DIFFUSE);
        aiString picture;
        if (obj) {
            const std::string file = stem + "_" + FIGURE_PARTS[part].name + ".png";
            picture = aiString(file);
            besideFiles.emplace_back(file, png);
        } else {
            picture = aiString("*" + std::to_string(part));
            aiTexture* texture = new aiTexture();
            texture->mWidth = static_cast<unsigned>(png.size());
            texture->mHeight = 0;
            texture->pcData = new aiTexel[(png.size() + sizeof(aiTexel) - 1) / sizeof(aiTexel)];
            std::memcpy(texture->pcData, png.data(), png.size());
            std::strcpy(texture->achFormatHint, "png");
            texture->mFilename = aiString(std::string(FIGURE_PARTS[part].name) + ".png");
            scene->mTextures[part] = texture;
        }
        material->AddProperty(&picture, AI_MATKEY_TEXTURE_DIFFUSE(0));
        scene->mMaterials[part] = material;

        aiNode* node = new aiNode(FIGURE_PARTS[part].name);
        node->mParent = scene->mRootNode;
        scene->mRootNode->mChildren[part] = node;
        // A part that draws nothing goes out as a node without a mesh.
        if (!source.triangles.empty()) {
            node->mNumMeshes = 1;
            node->mMeshes = new unsigned[1]{static_cast<unsigned>(meshes.size())};
            meshes.push_back(
                MakeMesh(source, static_cast<unsigned>(part), FIGURE_PARTS[part].name));
        }
    }
    scene->mNumMeshes = static_cast<unsigned>(meshes.size());
    scene->mMeshes = new aiMesh*[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), scene->mMeshes);

    // Made in a folder of its own beside the model, so that a failure leaves nothing.
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::error_code code;
    if (!std::filesystem::is_directory(folder, code)) {
        error = path + ": its folder " + Utf8FromPath(folder) + " does not exist";
        return false;
    }
    const std::filesystem::path made =
        folder / (".scene-convert-" + std::to_string(ProcessNumber()));
    std::filesystem::remove_all(made, code);
    if (!std::filesystem::create_directory(made, code)) {
        error = path + ": cannot write in " + Utf8FromPath(folder) + ": " + code.message();
        return false;
    }
    bool done = true;
    for (const auto& [name, bytes] : besideFiles) {
        std::FILE* file = CreateNewFile(Utf8FromPath(made / name));
        const bool written = file != nullptr &&
                             std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                             FlushToDisk(file);
        if (file == nullptr || std::fclose(file) != 0 || !written) {
            error = Utf8FromPath(folder / name) + ": cannot be written: " + std::strerror(errno);
            done = false;
            break;
        }
    }
    if (done) {
        const std::string madePath = Utf8FromPath(made / target.filename());
        if (!ExportChecked(scene.get(), format, madePath, Utf8FromPath(folder), error)) {
            done = false;
        }
    }
    done = done && MoveIntoPlace(made, folder, error);
    std::filesystem::remove_all(made, code);
    return done;
}
