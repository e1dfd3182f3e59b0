#pragma once
// The CBOR under the wire's messages (protocol.cpp) and data packets
// (packetcodec.cpp): the reading cursor and the writing helpers they share.
// The network module's own; not for its users.
#include "suite/core/utf8.h"
#include <QByteArray>
#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QLatin1String>
#include <QString>

namespace suite::proto {

inline constexpr quint64 kDateTag = 1004; // RFC 8943 full-date text
inline constexpr int kSkipDepth = 16;     // unknown values are skipped, but not deep ones
inline constexpr qsizetype kMaxColumns = 4096;
inline const QString kDateTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
inline const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
inline constexpr qsizetype kKeyBytes = 32;

inline void writeText(QCborStreamWriter& w, const QString& s) {
    w.append(s);
}
inline void writeKey(QCborStreamWriter& w, const char* key) {
    w.append(QLatin1String(key));
}

// A small cursor over QCborStreamReader that turns every surprise into a
// message instead of undefined state.
class Reader {
public:
    explicit Reader(const QByteArray& data)
        : r_(data), data_(data.constData()), size_(data.size()) {}
    Reader(const char* data, qsizetype size) : r_(data, size), data_(data), size_(size) {}
    QString error;
    const char* data() const { return data_; }

    bool fail(const QString& what) {
        if (error.isEmpty())
            error = what;
        return false;
    }
    bool ok() { return error.isEmpty() && r_.lastError() == QCborError::NoError; }
    QCborStreamReader& raw() { return r_; }

    bool text(QString& out, const char* what) {
        if (!r_.isString())
            return fail(QStringLiteral("%1: text expected").arg(QLatin1String(what)));
        out.clear();
        auto chunk = r_.readString();
        while (chunk.status == QCborStreamReader::Ok) {
            out += chunk.data;
            chunk = r_.readString();
        }
        if (chunk.status != QCborStreamReader::EndOfString)
            return fail(QStringLiteral("%1: malformed text").arg(QLatin1String(what)));
        return true;
    }

    // A text item's UTF-8 bytes into out, checked, without a QString.
    bool utf8(QByteArray& out, const char* what) {
        if (!r_.isString())
            return fail(QStringLiteral("%1: text expected").arg(QLatin1String(what)));
        if (!chunks(out) || !suite::isUtf8(out))
            return fail(QStringLiteral("%1: malformed text").arg(QLatin1String(what)));
        return true;
    }

    // A byte string's bytes, every chunk, into out.
    bool bytes(QByteArray& out, const char* what) {
        if (!r_.isByteArray())
            return fail(QStringLiteral("%1: bytes expected").arg(QLatin1String(what)));
        if (!chunks(out))
            return fail(QStringLiteral("%1: malformed bytes").arg(QLatin1String(what)));
        return true;
    }

    // A map key into buf. The protocol's keys are short ASCII names; a
    // longer key comes back empty, so it matches none and its value is
    // skipped.
    bool key(char (&buf)[kKeyBytes], QLatin1String& out, const char* what) {
        if (!utf8(scratch_, what))
            return false;
        const qsizetype n = scratch_.size() <= kKeyBytes ? scratch_.size() : 0;
        std::memcpy(buf, scratch_.constData(), static_cast<size_t>(n));
        out = QLatin1String(buf, n);
        return true;
    }

    bool integer(qint64& out, const char* what) {
        if (r_.isUnsignedInteger()) {
            const quint64 u = r_.toUnsignedInteger();
            if (u > static_cast<quint64>(std::numeric_limits<qint64>::max()))
                return fail(QStringLiteral("%1: integer out of range").arg(QLatin1String(what)));
            out = static_cast<qint64>(u);
        } else if (r_.isNegativeInteger()) {
            // Qt gives the magnitude: n stands for -n, and 0 for -2^64.
            const quint64 n = static_cast<quint64>(r_.toNegativeInteger());
            constexpr quint64 limit = static_cast<quint64>(std::numeric_limits<qint64>::max()) + 1;
            if (n == 0 || n > limit)
                return fail(QStringLiteral("%1: integer out of range").arg(QLatin1String(what)));
            out = n == limit ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(n);
        } else {
            return fail(QStringLiteral("%1: integer expected").arg(QLatin1String(what)));
        }
        return r_.next() || fail(QStringLiteral("%1: truncated").arg(QLatin1String(what)));
    }

    bool isFloat() const { return r_.isFloat16() || r_.isFloat() || r_.isDouble(); }
    bool real(double& out) {
        if (r_.isFloat16())
            out = static_cast<double>(static_cast<float>(r_.toFloat16()));
        else if (r_.isFloat())
            out = static_cast<double>(r_.toFloat());
        else if (r_.isDouble())
            out = r_.toDouble();
        else
            return fail(QStringLiteral("float expected"));
        return r_.next() || fail(QStringLiteral("truncated float"));
    }

    bool null() {
        if (!r_.isNull())
            return fail(QStringLiteral("null expected"));
        return r_.next() || fail(QStringLiteral("truncated"));
    }

    bool enter(QCborStreamReader::Type type, const char* what) {
        if (r_.type() != type)
            return fail(QStringLiteral("%1: %2 expected")
                            .arg(QLatin1String(what), type == QCborStreamReader::Map
                                                          ? QStringLiteral("map")
                                                          : QStringLiteral("array")));
        return r_.enterContainer() ||
               fail(QStringLiteral("%1: malformed").arg(QLatin1String(what)));
    }
    bool more() { return r_.lastError() == QCborError::NoError && r_.hasNext(); }
    bool leave(const char* what) {
        if (r_.lastError() != QCborError::NoError)
            return fail(
                QStringLiteral("%1: %2").arg(QLatin1String(what), r_.lastError().toString()));
        return r_.leaveContainer() ||
               fail(QStringLiteral("%1: malformed").arg(QLatin1String(what)));
    }
    bool skip() {
        return r_.next(kSkipDepth) || fail(QStringLiteral("malformed or too deep value"));
    }
    // The message must be exactly one item.
    bool finish() {
        if (!ok())
            return fail(QStringLiteral("malformed CBOR: %1").arg(r_.lastError().toString()));
        if (r_.currentOffset() != size_)
            return fail(QStringLiteral("trailing bytes after the message"));
        return true;
    }
    // Upper bound for a reserve from an announced count: every item takes at
    // least one byte of what is left.
    qsizetype cap(qsizetype announced) const {
        return std::min<qsizetype>(announced, size_ - r_.currentOffset());
    }

private:
    // A text or byte string's chunks into out; false when one runs past
    // the message or the string is cut.
    bool chunks(QByteArray& out) {
        out.resize(0);
        for (;;) {
            const qsizetype chunk = r_.currentStringChunkSize();
            if (chunk < 0 || chunk > size_ - r_.currentOffset())
                return false;
            const qsizetype at = out.size();
            out.resize(at + chunk);
            const auto got = r_.readStringChunk(out.data() + at, chunk);
            out.resize(at + (got.status == QCborStreamReader::Ok ? got.data : 0));
            if (got.status != QCborStreamReader::Ok)
                return got.status == QCborStreamReader::EndOfString;
        }
    }

    QCborStreamReader r_;
    const char* data_;
    qsizetype size_;
    QByteArray scratch_; // for keys; keeps its capacity between them
};

// Iterates the text keys of a map, calling f(key) with the reader on the value;
// f must consume the value and return false on error.
template <typename F> bool eachKey(Reader& in, const char* what, F&& f) {
    if (!in.enter(QCborStreamReader::Map, what))
        return false;
    char buf[kKeyBytes];
    while (in.more()) {
        QLatin1String key;
        if (!in.key(buf, key, what))
            return false;
        if (!in.more())
            return in.fail(QStringLiteral("%1: key without value").arg(QLatin1String(what)));
        if (!f(key))
            return false;
    }
    return in.leave(what);
}

} // namespace suite::proto
