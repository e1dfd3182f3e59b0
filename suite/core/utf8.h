#pragma once
#include <QByteArrayView>

namespace suite {

// Well-formed UTF-8 (RFC 3629): no overlong forms, surrogates or code points
// past U+10FFFF; what QCborStreamReader::readString() accepts, and what an
// ECD book in UTF-8 holds.
bool isUtf8(QByteArrayView s);

} // namespace suite
