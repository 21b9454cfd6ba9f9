// The ceiling on one allocation in scene-convert: a model that declares billions of
// vertices asks the importer for tens of gigabytes at once. Past the ceiling new throws
// std::bad_alloc, which assimp turns into a read error, as a failed allocation of any
// size should. This holds under the sanitizers too, whose own new reports such a request
// as a fault instead (the address-space ceiling of memory_limit cannot apply there).
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t MAX_ONE_ALLOCATION = std::size_t{4} << 30;

void* Allocate(std::size_t size) {
    if (size <= MAX_ONE_ALLOCATION) {
        if (void* block = std::malloc(size == 0 ? 1 : size)) {
            return block;
        }
    }
    return nullptr;
}

} // namespace

void* operator new(std::size_t size) {
    if (void* block = Allocate(size)) {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    if (void* block = Allocate(size)) {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
