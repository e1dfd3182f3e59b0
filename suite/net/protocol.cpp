/*
 * Encodes and decodes the protocol's CBOR messages: the client's hello, the server's welcome,
 * requests and replies, each sent behind a four-byte length prefix made by frame(). Every encoder
 * first declares its map's size, so that count must equal the keys actually written, and optional
 * keys change it. Every decoder walks the keys with eachKey, skips unknown ones, and checks after
 * finish() that the required keys are present and consistent. Failures come back as error text,
 * together with a RemoteError kind for requests and welcomes. Reply packets are written and read
 * by packetcodec.
 */
#include "protocol.h"
#include "suite/net/cbor.h"
#include "suite/net/packetcodec.h"
#include <QDateTime>
#include <QtEndian>
#include <array>
#include <cstring>
#include <limits>

namespace suite::proto {
namespace {

// Every RemoteArg kind has a case here, and readArg accepts each form back. A date is written as
// tag kDateTag followed by its kDateFormat text; bytes go as a CBOR byte string.
void writeArg(QCborStreamWriter& w, const RemoteArg& a) {
    switch (a.kind) {
    case RemoteArg::Kind::Text:
        writeText(w, a.value.toString());
        break;
    case RemoteArg::Kind::Date:
        w.append(QCborTag(kDateTag));
        writeText(w, a.value.toDate().toString(kDateFormat));
        break;
    case RemoteArg::Kind::Float:
        w.append(a.value.toDouble());
        break;
    case RemoteArg::Kind::Integer:
        w.append(a.value.toLongLong());
        break;
    case RemoteArg::Kind::Null:
        w.appendNull();
        break;
    case RemoteArg::Kind::Bytes: {
        const QByteArray b = a.value.toByteArray();
        w.appendByteString(b.constData(), b.size());
        break;
    }
    }
}

// Writes the "error" key and a two-entry map. The caller's own map count must include this as one
// entry.
void writeError(QCborStreamWriter& w, RemoteError e, const QString& message) {
    writeKey(w, "error");
    w.startMap(2);
    writeKey(w, "code");
    w.append(static_cast<qint64>(e));
    writeKey(w, "message");
    writeText(w, message);
    w.endMap();
}

// The CBOR type of the next item decides the argument kind. A tag other than kDateTag is refused,
// and next() moves from the tag to the tagged text. Floats are tested before integers, so a float
// stays Float and an integer stays Integer; unlike readCell, integers are never widened to float
// here.
bool readArg(Reader& in, RemoteArg& a) {
    QCborStreamReader& r = in.raw();
    if (r.isString()) {
        QString s;
        if (!in.text(s, "argument"))
            return false;
        a = RemoteArg::text(s);
    } else if (r.isTag()) {
        const quint64 tag = static_cast<quint64>(r.toTag());
        if (tag != kDateTag)
            return in.fail(QStringLiteral("argument: unsupported tag %1").arg(tag));
        if (!r.next())
            return in.fail(QStringLiteral("argument: truncated date"));
        QString s;
        if (!in.text(s, "date argument"))
            return false;
        const QDate d = QDate::fromString(s, kDateFormat);
        if (!d.isValid())
            return in.fail(QStringLiteral("argument: invalid date \"%1\"").arg(s.left(40)));
        a = RemoteArg::date(d);
    } else if (in.isFloat()) {
        double v = 0;
        if (!in.real(v))
            return false;
        a = RemoteArg::real(v);
    } else if (r.isInteger()) {
        qint64 v = 0;
        if (!in.integer(v, "argument"))
            return false;
        a = RemoteArg::integer(v);
    } else if (r.isNull()) {
        if (!in.null())
            return false;
        a = RemoteArg::null();
    } else if (r.isByteArray()) {
        QByteArray b;
        if (!in.bytes(b, "argument"))
            return false;
        a = RemoteArg::bytes(b);
    } else {
        return in.fail(QStringLiteral("argument of an unsupported type"));
    }
    return true;
}

// A missing code stays -1 and is refused like zero. Codes up to Busy map directly onto
// RemoteError; any larger code, for instance one above Busy, is read as Internal. A missing
// message leaves the text empty.
bool readError(Reader& in, RemoteResult& out) {
    qint64 code = -1;
    QString message;
    const bool ok = eachKey(in, "error", [&](QLatin1String key) {
        if (key == QLatin1String("code"))
            return in.integer(code, "error code");
        if (key == QLatin1String("message"))
            return in.text(message, "error message");
        return in.skip();
    });
    if (!ok)
        return false;
    if (code <= 0)
        return in.fail(QStringLiteral("error without a code"));
    out.error = code <= static_cast<qint64>(RemoteError::Busy) ? static_cast<RemoteError>(code)
                                                               : RemoteError::Internal;
    out.message = message;
    return true;
}

} // namespace

// The prefix is the payload's size as a big-endian 32-bit number; a 300-byte payload, for example,
// is preceded by the bytes 00 00 01 2C.
QByteArray frame(const QByteArray& payload) {
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), out.data());
    out.append(payload);
    return out;
}

// The four fixed keys are proto, version, token and server; one is added for parts, sent only when
// true, and one for a non-empty base. An empty base is omitted, and decodeHello then leaves it
// empty.
QByteArray encodeHello(const Hello& h) {
    QByteArray out;
    QCborStreamWriter w(&out);
    w.startMap(4 + (h.parts ? 1 : 0) + (h.base.isEmpty() ? 0 : 1));
    writeKey(w, "proto");
    w.append(QLatin1String(kProtocolName));
    writeKey(w, "version");
    w.append(static_cast<qint64>(h.version));
    writeKey(w, "token");
    writeText(w, h.token);
    writeKey(w, "server");
    writeText(w, h.server);
    if (h.parts) {
        writeKey(w, "parts");
        w.append(true);
    }
    if (!h.base.isEmpty()) {
        writeKey(w, "base");
        writeText(w, h.base);
    }
    w.endMap();
    return out;
}

// out is reset first, so keys absent from the payload leave their defaults. parts must be a CBOR
// bool, and the version must fit in an int. The result is true only when the reader's error stayed
// empty.
bool decodeHello(const QByteArray& payload, Hello& out, QString& error) {
    Reader in(payload);
    QString proto;
    qint64 version = -1;
    out = Hello();
    const bool ok = eachKey(in, "hello", [&](QLatin1String key) {
        if (key == QLatin1String("proto"))
            return in.text(proto, "proto");
        if (key == QLatin1String("version"))
            return in.integer(version, "version");
        if (key == QLatin1String("token"))
            return in.text(out.token, "token");
        if (key == QLatin1String("server"))
            return in.text(out.server, "server");
        if (key == QLatin1String("base"))
            return in.text(out.base, "base");
        if (key == QLatin1String("parts")) {
            if (!in.raw().isBool())
                return in.fail(QStringLiteral("parts: true or false expected"));
            out.parts = in.raw().toBool();
            return in.raw().next();
        }
        return in.skip();
    });
    if (ok && in.finish()) {
        if (proto != QLatin1String(kProtocolName))
            in.fail(QStringLiteral("not a greeting of this protocol"));
        else if (version < 0 || version > std::numeric_limits<int>::max())
            in.fail(QStringLiteral("greeting without a version"));
        else
            out.version = static_cast<int>(version);
    }
    error = in.error;
    return error.isEmpty();
}

// The map holds two entries on success and three when it carries an error. The version written is
// always this build's kVersion.
QByteArray encodeWelcome(RemoteError error, const QString& message) {
    QByteArray out;
    QCborStreamWriter w(&out);
    w.startMap(error == RemoteError::None ? 2 : 3);
    writeKey(w, "proto");
    w.append(QLatin1String(kProtocolName));
    writeKey(w, "version");
    w.append(static_cast<qint64>(kVersion));
    if (error != RemoteError::None)
        writeError(w, error, message);
    w.endMap();
    return out;
}

// Any structural problem becomes BadFrame. The version is compared only when the welcome carries
// no error, so a refusal from a server of another version still reaches the caller with the
// server's own code and message.
RemoteResult decodeWelcome(const QByteArray& payload) {
    Reader in(payload);
    RemoteResult result;
    QString proto;
    qint64 version = -1;
    const bool ok = eachKey(in, "welcome", [&](QLatin1String key) {
        if (key == QLatin1String("proto"))
            return in.text(proto, "proto");
        if (key == QLatin1String("version"))
            return in.integer(version, "version");
        if (key == QLatin1String("error"))
            return readError(in, result);
        return in.skip();
    });
    if (!ok || !in.finish())
        return RemoteResult::failure(RemoteError::BadFrame, in.error);
    if (proto != QLatin1String(kProtocolName))
        return RemoteResult::failure(RemoteError::BadFrame,
                                     QStringLiteral("not a server of this protocol"));
    if (result.ok() && version != kVersion)
        return RemoteResult::failure(RemoteError::VersionMismatch,
                                     QStringLiteral("server speaks protocol version %1, client %2")
                                         .arg(version)
                                         .arg(kVersion));
    return result;
}

// Only Text arguments marked byRef are listed. Their indices go under "byref", and that key is
// written only when the list is non-empty, which is why the map has three or four entries.
QByteArray encodeRequest(const Request& req) {
    QList<qint64> refs;
    for (int i = 0; i < req.args.size(); ++i)
        if (req.args[i].byRef && req.args[i].kind == RemoteArg::Kind::Text)
            refs.append(i);
    QByteArray out;
    QCborStreamWriter w(&out);
    w.startMap(refs.isEmpty() ? 3 : 4);
    writeKey(w, "id");
    w.append(static_cast<quint64>(req.id));
    writeKey(w, "method");
    writeText(w, req.method);
    writeKey(w, "args");
    w.startArray(static_cast<quint64>(req.args.size()));
    for (const RemoteArg& a : req.args)
        writeArg(w, a);
    w.endArray();
    if (!refs.isEmpty()) {
        writeKey(w, "byref");
        w.startArray(static_cast<quint64>(refs.size()));
        for (qint64 i : refs)
            w.append(i);
        w.endArray();
    }
    w.endMap();
    return out;
}

// kind starts as BadFrame and becomes BadArguments only for argument problems in an otherwise
// readable frame. The by-reference indices are checked after the whole map, because "byref" may
// come before "args". For example, byref [2] with two arguments fails as BadArguments. None is
// returned exactly when no error was recorded.
RemoteError decodeRequest(const QByteArray& payload, Request& out, QString& error) {
    Reader in(payload);
    out = Request();
    bool haveId = false, haveMethod = false, haveArgs = false;
    QList<qint64> refs;
    RemoteError kind = RemoteError::BadFrame;
    const bool ok = eachKey(in, "request", [&](QLatin1String key) {
        if (key == QLatin1String("id")) {
            qint64 id = 0;
            if (!in.integer(id, "id"))
                return false;
            if (id < 0)
                return in.fail(QStringLiteral("negative id"));
            out.id = static_cast<quint64>(id);
            haveId = true;
            return true;
        }
        if (key == QLatin1String("method")) {
            haveMethod = true;
            return in.text(out.method, "method");
        }
        if (key == QLatin1String("args")) {
            haveArgs = true;
            if (!in.enter(QCborStreamReader::Array, "args"))
                return false;
            while (in.more()) {
                RemoteArg a;
                if (!readArg(in, a)) {
                    // The frame was sound up to a value the protocol lacks.
                    if (in.ok() || in.raw().lastError() == QCborError::NoError)
                        kind = RemoteError::BadArguments;
                    return false;
                }
                out.args.append(a);
            }
            return in.leave("args");
        }
        if (key == QLatin1String("byref")) {
            if (!in.enter(QCborStreamReader::Array, "byref"))
                return false;
            while (in.more()) {
                qint64 i = 0;
                if (!in.integer(i, "byref index"))
                    return false;
                refs.append(i);
            }
            return in.leave("byref");
        }
        return in.skip();
    });
    if (ok && in.finish()) {
        if (!haveId || !haveMethod || !haveArgs)
            in.fail(QStringLiteral("request without id, method or args"));
        for (qint64 i : refs) {
            if (i < 0 || i >= out.args.size() || out.args[i].kind != RemoteArg::Kind::Text) {
                kind = RemoteError::BadArguments;
                in.fail(QStringLiteral("by-reference index %1 is not a text argument").arg(i));
                break;
            }
            out.args[i].byRef = true;
        }
    }
    error = in.error;
    return error.isEmpty() ? RemoteError::None : kind;
}

// An error reply is a map of two entries: id and error. Otherwise the entry counts are id, event
// and packet (3); id and part (2); id, parts, packet and byref (4); or id, packet and byref (3).
// Event and part replies omit byref, as the early return at the end shows.
QByteArray encodeReply(quint64 id, const RemoteResult& result) {
    QByteArray out;
    QCborStreamWriter w(&out);
    if (!result.ok()) {
        w.startMap(2);
        writeKey(w, "id");
        w.append(id);
        writeError(w, result.error, result.message);
        w.endMap();
        return out;
    }
    const DataPacket& p = result.packet;
    if (!result.event.isEmpty()) {
        w.startMap(3);
        writeKey(w, "id");
        w.append(id);
        writeKey(w, "event");
        writeText(w, result.event);
    } else if (result.part) {
        // A part carries its own fields so it can be read on its own.
        w.startMap(2);
        writeKey(w, "id");
        w.append(id);
    } else if (result.parts > 0) {
        w.startMap(4);
        writeKey(w, "id");
        w.append(id);
        writeKey(w, "parts");
        w.append(static_cast<qint64>(result.parts));
    } else {
        w.startMap(3);
        writeKey(w, "id");
        w.append(id);
    }
    writeKey(w, result.part ? "part" : "packet");
    // The packet map holds fields, then rows. readPacket requires that order, and each field is
    // the three-item array readFields expects.
    w.startMap(2);
    writeKey(w, "fields");
    w.startArray(static_cast<quint64>(p.fields.size()));
    for (const FieldDef& f : p.fields) {
        w.startArray(3);
        writeText(w, f.name);
        w.append(QLatin1String(typeName(f.type)));
        w.append(static_cast<qint64>(f.size));
        w.endArray();
    }
    w.endArray();
    writeKey(w, "rows");
    writeRows(w, p);
    w.endMap();
    if (result.part || !result.event.isEmpty()) {
        w.endMap();
        return out;
    }
    writeKey(w, "byref");
    w.startArray(static_cast<quint64>(result.byRef.size()));
    for (const QString& s : result.byRef)
        writeText(w, s);
    w.endArray();
    w.endMap();
    return out;
}

// out is reset first. A reply needs an id and exactly one of a packet (or part) and an error. An
// event must have non-empty text and may come only with a whole packet, never with a part or an
// error.
bool decodeReply(const QByteArray& payload, quint64& id, RemoteResult& out, QString& error) {
    Reader in(payload);
    out = RemoteResult();
    bool haveId = false, havePacket = false, haveError = false;
    const bool ok = eachKey(in, "reply", [&](QLatin1String key) {
        if (key == QLatin1String("id")) {
            qint64 v = 0;
            if (!in.integer(v, "id"))
                return false;
            id = static_cast<quint64>(v);
            haveId = true;
            return true;
        }
        if (key == QLatin1String("packet") || key == QLatin1String("part")) {
            if (havePacket)
                return in.fail(QStringLiteral("reply with two packets"));
            havePacket = true;
            out.part = key == QLatin1String("part");
            return readPacket(in, out.packet);
        }
        if (key == QLatin1String("parts")) {
            qint64 n = 0;
            if (!in.integer(n, "parts"))
                return false;
            if (n < 0 || n > std::numeric_limits<int>::max())
                return in.fail(QStringLiteral("parts out of range"));
            out.parts = static_cast<int>(n);
            return true;
        }
        if (key == QLatin1String("error")) {
            haveError = true;
            return readError(in, out);
        }
        if (key == QLatin1String("event"))
            return in.text(out.event, "event") &&
                   (!out.event.isEmpty() || in.fail(QStringLiteral("event without a kind")));
        if (key == QLatin1String("byref")) {
            if (!in.enter(QCborStreamReader::Array, "byref"))
                return false;
            while (in.more()) {
                QString s;
                if (!in.text(s, "byref"))
                    return false;
                out.byRef.append(s);
            }
            return in.leave("byref");
        }
        return in.skip();
    });
    // havePacket == haveError rejects both a reply with neither a packet nor an error and a reply
    // with both.
    if (ok && in.finish() && (!haveId || havePacket == haveError))
        in.fail(QStringLiteral("reply needs an id and either a packet or an error"));
    else if (ok && !out.event.isEmpty() && (out.part || haveError))
        in.fail(QStringLiteral("an event carries a packet alone"));
    error = in.error;
    return error.isEmpty();
}

} // namespace suite::proto
