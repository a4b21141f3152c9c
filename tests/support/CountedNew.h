#pragma once
// The global operator new and delete of a test program that counts
// allocations: every form of new calls testsupport::onAllocation() and then
// malloc, every delete frees, so each pairs with the other under
// AddressSanitizer (a driver's or library's own nothrow new included).
// Include this header from exactly one source file of the test program; that
// file defines onAllocation and decides there what counts.

#include <cstdlib>
#include <new>

namespace testsupport {

// Runs on every allocation, on any thread; must not allocate.
void onAllocation();

}  // namespace testsupport

// The replacements pair malloc with free; GCC cannot see that they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    testsupport::onAllocation();
    return std::malloc(bytes == 0 ? 1 : bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept {
    return operator new(bytes, tag);
}
void* operator new(std::size_t bytes) {
    if (void* memory = operator new(bytes, std::nothrow)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) {
    return operator new(bytes);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

#pragma GCC diagnostic pop
