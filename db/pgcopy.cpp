/*
 * Writes rows into one PostgreSQL table with COPY FROM STDIN, on the libpq connection behind a Qt
 * database handle. The constructor finds that connection and builds the COPY command once. add()
 * turns each row into a tab-separated, newline-ended line of COPY text in a buffer, using
 * appendValue() for each field. flush() starts the COPY, streams the buffer in pieces, ends it and
 * reads back the server's results, throwing DatabaseError on any failure. Rows counted by add()
 * move into the written total only after a flush succeeds.
 */
#include "db/pgcopy.h"
#include "db/sqlrun.h"
#include <QDate>
#include <QSqlDriver>
#include <libpq-fe.h>

namespace db {
namespace {

// What COPY's text format needs of a value: its escapes.
void appendEscaped(QByteArray& out, const QByteArray& utf8) {
    // Works byte by byte on UTF-8. Every byte of a multi-byte character is 0x80 or above, so none
    // matches the four escaped characters and all pass unchanged. Example: a, tab, b comes out as
    // a, backslash, t, b, so the tab no longer reads as a field separator.
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// trimmed() drops surrounding whitespace, such as the line break libpq messages end with, so the
// text fits after the table name in a DatabaseError.
QString lastError(PGconn* conn) {
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

} // namespace

CopyIn::CopyIn(QSqlDatabase& db, const QString& table, const QStringList& columns)
    : conn_(nullptr), table_(table), width_(static_cast<int>(columns.size())) {
    // The Qt driver exposes its native connection as a QVariant holding a pointer. The type-name
    // check guards the cast, and any other handle leaves conn_ null, which throws below.
    const QVariant handle = db.driver()->handle();
    // The driver names the handle's type after the struct behind the typedef.
    const char* type = handle.isValid() ? handle.typeName() : "";
    if (qstrcmp(type, "pg_conn*") == 0 || qstrcmp(type, "PGconn*") == 0)
        conn_ = *static_cast<PGconn* const*>(handle.data());
    if (!conn_)
        throw DatabaseError(
            QStringLiteral("%1: a conexão não é PostgreSQL").arg(table).toStdString());
    // For table T and columns A, B this reads COPY T (A, B) FROM STDIN, so rows must give their
    // values in that column order.
    command_ = QStringLiteral("COPY %1 (%2) FROM STDIN")
                   .arg(table, columns.join(QStringLiteral(", ")))
                   .toUtf8();
}

void CopyIn::appendValue(QByteArray& out, const QVariant& v) {
    // \N is COPY's marker for SQL NULL. No escaped value can produce it, because every backslash
    // in a value is doubled.
    if (v.isNull()) {
        out += "\\N";
        return;
    }
    switch (v.metaType().id()) {
    // Dates go out in ISO form, yyyy-MM-dd.
    case QMetaType::QDate:
        out += v.toDate().toString(Qt::ISODate).toLatin1();
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Integer types are written as plain decimals, which need no escaping.
        out += QByteArray::number(v.toLongLong());
        break;
    default:
        appendEscaped(out, v.toString().toUtf8());
    }
}

void CopyIn::add(const QVariantList& row) {
    // Exactly width_ fields go out. row.value(i) yields a null QVariant past the end of the list,
    // so a short row is padded with \N and extra values are dropped. Example: width 2 and row {7}
    // give 7, tab, \N, newline.
    for (int i = 0; i < width_; ++i) {
        if (i > 0)
            pending_ += '\t';
        appendValue(pending_, row.value(i));
    }
    pending_ += '\n';
    ++rows_;
}

// With nothing kept, no COPY is started at all.
void CopyIn::flush() {
    if (rows_ == 0)
        return;
    // Results a forward-only query left unread would keep the connection
    // busy; none is wanted by the time rows go in.
    while (PGresult* left = PQgetResult(conn_))
        PQclear(left);
    // PGRES_COPY_IN means the server is now waiting for data; any other status means the COPY
    // command itself was refused.
    PGresult* start = PQexec(conn_, command_.constData());
    const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
    PQclear(start);
    if (!copying)
        throw DatabaseError(QStringLiteral("%1: %2").arg(table_, lastError(conn_)).toStdString());
    // COPY itself takes the rows in pieces of any size; one call per
    // megabyte keeps libpq's buffer small.
    constexpr qsizetype kPiece = 1 << 20;
    bool sent = true;
    for (qsizetype at = 0; sent && at < pending_.size(); at += kPiece) {
        // n never exceeds kPiece, so the int cast holds it. A 2.5 MiB buffer goes out as pieces of
        // 1, 1 and 0.5 MiB.
        const int n = static_cast<int>(std::min(kPiece, pending_.size() - at));
        // PQputCopyData returns 1 when the data is queued; the loop stops at the first other
        // result.
        sent = PQputCopyData(conn_, pending_.constData() + at, n) == 1;
    }
    // Ending with an error message makes the server abort the COPY instead of keeping a partial
    // load.
    const bool ended = PQputCopyEnd(conn_, sent ? nullptr : "envio interrompido") == 1;
    QString failure;
    // All results must be read before the connection takes another command; the first non-OK one
    // supplies the message.
    while (PGresult* r = PQgetResult(conn_)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && failure.isEmpty())
            failure = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
    }
    // If the server reported nothing but sending or ending failed locally, the connection's own
    // message explains why.
    if (failure.isEmpty() && (!sent || !ended))
        failure = lastError(conn_);
    // On any failure, pending_ and rows_ stay as they were and written_ does not advance.
    if (!failure.isEmpty())
        throw DatabaseError(QStringLiteral("%1: %2").arg(table_, failure).toStdString());
    written_ += rows_;
    rows_ = 0;
    pending_.clear();
}

} // namespace db
