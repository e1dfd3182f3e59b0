/*
 * Decides how a book's text bytes are decoded and then decodes them. EncodingScan is fed line
 * after line and keeps three flags: whether any non-ASCII byte was seen, whether every such line
 * was valid UTF-8, and whether any byte fell in 0x80..0x9F. result() picks UTF-8, then
 * Windows-1252, then ISO-8859-1 in that order. decodeInto applies the choice to one field's bytes.
 */
#include "importer/ecdencoding.h"
#include "suite/core/utf8.h"
#include "suite/core/windows1252.h"
#include <array>
#include <cstring>

namespace importer {
namespace {

bool isAscii(QByteArrayView s) {
    const char* p = s.data();
    const char* const end = p + s.size();
    // Eight bytes at a time: most lines of a book are plain ASCII.
    for (; end - p >= 8; p += 8) {
        quint64 w;
        // memcpy reads the eight bytes without needing an aligned address; the mask tests the high
        // bit of all eight at once.
        std::memcpy(&w, p, 8);
        if (w & 0x8080808080808080ULL)
            return false;
    }
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) & 0x80)
            return false;
    return true;
}

bool hasC1(QByteArrayView s) {
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c <= 0x9F)
            return true;
    }
    return false;
}

// Windows-1252 for 0x80..0x9F; the five bytes it leaves undefined keep
// their ISO 8859-1 meaning.
constexpr std::array<char16_t, 32> kCp1252 = [] {
    std::array<char16_t, 32> t{};
    for (int i = 0; i < 32; ++i)
        t[std::size_t(i)] =
            suite::kWindows1252High[i] ? suite::kWindows1252High[i] : char16_t(0x80 + i);
    return t;
}();

void widenInto(QByteArrayView raw, QString& out, bool cp1252) {
    // Each byte becomes exactly one UTF-16 unit in both single-byte encodings, so the output has
    // the input's length.
    out.resize(raw.size());
    QChar* d = out.data();
    for (char ch : raw) {
        const auto c = static_cast<unsigned char>(ch);
        *d++ = QChar(cp1252 && c >= 0x80 && c <= 0x9F ? kCp1252[c - 0x80] : char16_t(c));
    }
}

} // namespace

QString encodingName(Encoding e) {
    switch (e) {
    case Encoding::Utf8:
        return QStringLiteral("UTF-8");
    case Encoding::Windows1252:
        return QStringLiteral("Windows-1252");
    case Encoding::Latin1:
        break;
    }
    return QStringLiteral("ISO-8859-1");
}

void EncodingScan::feed(QByteArrayView line) {
    if (isAscii(line))
        return;
    m_nonAscii = true;
    // Once a line is found to be invalid UTF-8 the flag stays false; ASCII lines never touch it.
    if (m_validUtf8 && !suite::isUtf8(line))
        m_validUtf8 = false;
    if (!m_c1 && hasC1(line))
        m_c1 = true;
}

Encoding EncodingScan::result() const {
    // A book of pure ASCII never sets m_nonAscii and falls through to ISO-8859-1, which decodes
    // ASCII unchanged.
    if (m_nonAscii && m_validUtf8)
        return Encoding::Utf8;
    if (m_c1)
        return Encoding::Windows1252;
    return Encoding::Latin1;
}

void decodeInto(Encoding e, QByteArrayView raw, QString& out) {
    // ASCII content takes the widening path even in a UTF-8 book; for those bytes the result is
    // the same.
    if (e == Encoding::Utf8 && !isAscii(raw))
        out = QString::fromUtf8(raw);
    else
        widenInto(raw, out, e == Encoding::Windows1252);
}

} // namespace importer
