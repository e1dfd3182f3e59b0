#pragma once
#include <cstddef>

// The code page of the digital file. Header only: the generator writes it,
// the validator reads it, and the importer warns about what it cannot carry.
namespace suite {

// Unicode of the bytes 0x80..0x9F (0 where the byte is unused).
inline constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The Windows-1252 byte of a character; 0 when it has none.
constexpr char toWindows1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kWindows1252High[i] == c && c != 0)
            return static_cast<char>(0x80 + i);
    return 0;
}

// The character of a Windows-1252 byte; 0 when the byte is unused.
constexpr char16_t fromWindows1252(unsigned char b) {
    return b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b);
}

// Calls f with each character of UTF-16 text: a surrogate pair is one
// character and becomes one byte of the file, like any other. A lone
// surrogate is passed as it is.
template <class F> constexpr void forEachCharacter(const char16_t* s, std::size_t n, F&& f) {
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            f(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
            ++i;
        } else {
            f(char32_t(c));
        }
    }
}

// The length of UTF-16 text in characters, as the file counts them.
constexpr std::size_t characterCount(const char16_t* s, std::size_t n) {
    std::size_t count = 0;
    forEachCharacter(s, n, [&count](char32_t) { ++count; });
    return count;
}

} // namespace suite
