// The exporters' files, through a file layer of the tool's own: each stream writes with
// stdio, and the first write, flush or close that fails is kept for the caller. The
// exporters delete their streams themselves, so each stream closes its file on the way.
#include "tools/convert/checked_export.h"

#include <assimp/Exporter.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/scene.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/convert/file_replace.h"
#include "tools/convert/utf8_path.h"

namespace {

struct WriteStatus {
    std::string shownFolder;
    std::string failure; // the first file that failed, and why
    void Fail(const std::string& path, int error) {
        if (failure.empty()) {
            const std::filesystem::path name = PathFromUtf8(path).filename();
            failure = Utf8FromPath(PathFromUtf8(shownFolder) / name) + ": cannot be written: " +
                      (error != 0 ? std::strerror(error) : "a write was cut short");
        }
    }
};

// assimp's interfaces for writing are classes to derive from; these two only pass bytes
// on to stdio and keep its answers.
class CheckedStream : public Assimp::IOStream {
  public:
    CheckedStream(std::FILE* file, std::string path, WriteStatus& status)
        : file_(file), path_(std::move(path)), status_(status) {}
    ~CheckedStream() override {
        if (!FlushToDisk(file_)) {
            status_.Fail(path_, errno);
        }
        if (std::fclose(file_) != 0) {
            status_.Fail(path_, errno);
        }
    }
    size_t Read(void*, size_t, size_t) override {
        return 0;
    }
    size_t Write(const void* buffer, size_t size, size_t count) override {
        if (size == 0 || count == 0) {
            return 0;
        }
        errno = 0;
        const size_t written = std::fwrite(buffer, size, count, file_);
        if (written != count) {
            status_.Fail(path_, errno);
        }
        return written;
    }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        const int whence =
            origin == aiOrigin_SET ? SEEK_SET : (origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END);
        return std::fseek(file_, static_cast<long>(offset), whence) == 0 ? aiReturn_SUCCESS
                                                                         : aiReturn_FAILURE;
    }
    size_t Tell() const override {
        const long at = std::ftell(file_);
        return at < 0 ? 0 : static_cast<size_t>(at);
    }
    size_t FileSize() const override {
        const long at = std::ftell(file_);
        if (at < 0 || std::fseek(file_, 0, SEEK_END) != 0) {
            return 0;
        }
        const long end = std::ftell(file_);
        std::fseek(file_, at, SEEK_SET);
        return end < 0 ? 0 : static_cast<size_t>(end);
    }
    void Flush() override {
        if (std::fflush(file_) != 0) {
            status_.Fail(path_, errno);
        }
    }

  private:
    std::FILE* file_;
    std::string path_;
    WriteStatus& status_;
};

class CheckedWriteSystem : public Assimp::IOSystem {
  public:
    explicit CheckedWriteSystem(WriteStatus& status) : status_(status) {}
    bool Exists(const char* path) const override {
        std::error_code code;
        return std::filesystem::exists(PathFromUtf8(path), code);
    }
    char getOsSeparator() const override {
        return '/';
    }
    Assimp::IOStream* Open(const char* path, const char* mode) override {
        if (mode == nullptr || std::strchr(mode, 'w') == nullptr) {
            return nullptr; // the exporters only write
        }
        std::FILE* file = CreateNewFile(path);
        if (file == nullptr) {
            status_.Fail(path, errno);
            return nullptr;
        }
        return new CheckedStream(file, path, status_);
    }
    void Close(Assimp::IOStream* stream) override {
        delete stream;
    }

  private:
    WriteStatus& status_;
};

} // namespace

bool ExportChecked(const aiScene* scene, const char* format, const std::string& path,
                   const std::string& shownFolder, std::string& error) {
    WriteStatus status;
    status.shownFolder = shownFolder;
    aiReturn result = aiReturn_FAILURE;
    std::string exporterError;
    {
        Assimp::Exporter exporter;
        exporter.SetIOHandler(new CheckedWriteSystem(status));
        result = exporter.Export(scene, format, path, 0);
        exporterError = exporter.GetErrorString();
    }
    if (!status.failure.empty()) {
        error = status.failure;
        return false;
    }
    if (result != AI_SUCCESS) {
        error = Utf8FromPath(PathFromUtf8(shownFolder) / PathFromUtf8(path).filename()) +
                ": cannot be written: " + exporterError;
        return false;
    }
    return true;
}
