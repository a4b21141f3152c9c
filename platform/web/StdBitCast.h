#pragma once
// std::bit_cast for standard libraries that lack it (emscripten's libc++ of
// Debian 12), through the compiler's builtin. The web build includes it
// before every source; other builds never see it.

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {

template <typename To, typename From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bit_cast needs equal sizes");
    return __builtin_bit_cast(To, from);
}

}  // namespace std
#endif
