/*
 * Checks bytes as UTF-8 by walking one encoded character at a time and stopping at the first bad
 * lead or continuation byte.
 */
#include "utf8.h"

namespace suite {

bool isUtf8(QByteArrayView s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const end = p + s.size();
    while (p < end) {
        const unsigned char c = *p++;
        if (c < 0x80)
            continue;
        int more = 0;
        // Only the first continuation byte is narrowed: after E0 it must be A0 or more (no
        // overlong form), after ED at most 9F (no surrogate), after F0 at least 90, after F4 at
        // most 8F (nothing past U+10FFFF).
        unsigned char lo = 0x80, hi = 0xBF; // range of the first continuation byte
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                lo = 0xA0;
            if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (end - p < more || p[0] < lo || p[0] > hi)
            return false;
        for (int i = 1; i < more; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        p += more;
    }
    return true;
}

} // namespace suite
