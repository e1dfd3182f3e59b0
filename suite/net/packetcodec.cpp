/*
 * Encodes a data packet's rows as CBOR and decodes a reply's packet (its field list, then its
 * rows) back into a DataPacket, checking the shape as it goes. writeRows sends every row as an
 * array exactly as wide as the field list. Where a packed cell's kind matches its column it is
 * written directly; otherwise writeCell converts the stored value. readPacket first skips the
 * field list to capture its encoded bytes, looks those bytes up in a per-thread cache of recent
 * lists, and decodes them only on a miss. Rows must follow the fields, because each cell is read
 * by its column's type, and every failure is reported through Reader::fail.
 */
#include "suite/net/packetcodec.h"
#include <QDate>
#include <QDateTime>
#include <QVariant>
#include <cstring>
#include <limits>

namespace suite::proto {

// Gives the wire name of each type; readFieldType below accepts exactly these four names, so the
// two must change together. The return after the switch covers a value outside the enum's cases.
const char* typeName(FieldType t) {
    switch (t) {
    case FieldType::String:
        return "string";
    case FieldType::Float:
        return "float";
    case FieldType::Integer:
        return "integer";
    case FieldType::DateTime:
        return "datetime";
    }
    return "string";
}

namespace {

// An invalid or null variant becomes CBOR null whatever the column type. A DateTime column also
// accepts a QDate, taken at the start of that day. A value that still yields no valid QDateTime is
// sent as null rather than as text the reader would reject.
void writeCell(QCborStreamWriter& w, FieldType t, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        w.appendNull();
        return;
    }
    switch (t) {
    case FieldType::String:
        writeText(w, v.toString());
        break;
    case FieldType::Float:
        w.append(v.toDouble());
        break;
    case FieldType::Integer:
        w.append(v.toLongLong());
        break;
    case FieldType::DateTime: {
        const QDateTime dt =
            v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
        if (dt.isValid())
            writeText(w, dt.toString(kDateTimeFormat));
        else
            w.appendNull();
        break;
    }
    }
}

} // namespace

// Cells whose stored kind is the column's own go out as stored, text as its
// UTF-8 bytes; the rest through writeCell().
void writeRows(QCborStreamWriter& w, const DataPacket& p) {
    // The outer array's length is the row count, written before any row, so it must equal the
    // number of rows the loop emits.
    w.startArray(static_cast<quint64>(p.rows.size()));
    // A single view buffer is declared outside the loop and filled by cells() for every row.
    RowSet::CellViews cells;
    for (qsizetype r = 0; r < p.rows.size(); ++r) {
        p.rows.cells(r, cells);
        // Each row is declared as fields.size() wide, so every column needs exactly one item; a
        // row holding fewer cells gets nulls for the missing columns.
        w.startArray(static_cast<quint64>(p.fields.size()));
        for (int c = 0; c < p.fields.size(); ++c) {
            const FieldType t = p.fields[c].type;
            // Only a kind that matches the column takes a fast path. For example, a Text cell in
            // an Integer column falls through to writeCell, which converts value(r, c) with
            // toLongLong.
            if (c >= cells.size() || cells[c].kind == RowSet::CellView::Null)
                w.appendNull();
            else if (cells[c].kind == RowSet::CellView::Text && t == FieldType::String)
                w.appendTextString(cells[c].text, cells[c].size);
            else if (cells[c].kind == RowSet::CellView::Real && t == FieldType::Float)
                w.append(cells[c].real);
            else if (cells[c].kind == RowSet::CellView::Integer && t == FieldType::Integer)
                w.append(cells[c].integer);
            else
                writeCell(w, t, p.rows.value(r, c));
        }
        w.endArray();
    }
    w.endArray();
}

namespace {

// Any other name returns false and leaves t unchanged; the caller turns that into an "unknown
// field type" error.
bool readFieldType(const QString& s, FieldType& t) {
    if (s == QLatin1String("string"))
        t = FieldType::String;
    else if (s == QLatin1String("float"))
        t = FieldType::Float;
    else if (s == QLatin1String("integer"))
        t = FieldType::Integer;
    else if (s == QLatin1String("datetime"))
        t = FieldType::DateTime;
    else
        return false;
    return true;
}

// One cell of a row, straight into the packed rows: text stays UTF-8.
bool readCell(Reader& in, FieldType t, RowSet& rows, QByteArray& text) {
    // Null is tested before the type switch, so a cell of any column may be null.
    QCborStreamReader& r = in.raw();
    if (r.isNull()) {
        rows.addNull();
        return in.null();
    }
    switch (t) {
    case FieldType::String:
        // text is the caller's buffer and is reused for every cell of the packet.
        if (!in.utf8(text, "string cell"))
            return false;
        rows.addText(text.constData(), text.size());
        return true;
    case FieldType::Float: {
        double d = 0;
        if (r.isInteger()) { // some encoders shorten whole numbers
            qint64 i = 0;
            if (!in.integer(i, "float cell"))
                return false;
            // A whole number above 2^53 cannot be represented exactly as a double.
            d = static_cast<double>(i);
        } else if (!in.real(d)) {
            return in.fail(QStringLiteral("float cell expected"));
        }
        rows.addReal(d);
        return true;
    }
    case FieldType::Integer: {
        qint64 i = 0;
        if (!in.integer(i, "integer cell"))
            return false;
        rows.addInteger(i);
        return true;
    }
    case FieldType::DateTime: {
        QString s;
        if (!in.text(s, "datetime cell"))
            return false;
        // Unlike the other types, a datetime is parsed with kDateTimeFormat and stored as a
        // QDateTime through addValue. Text that fails to parse is an error, quoted in the message
        // cut to 40 characters.
        const QDateTime dt = QDateTime::fromString(s, kDateTimeFormat);
        if (!dt.isValid())
            return in.fail(QStringLiteral("invalid datetime cell \"%1\"").arg(s.left(40)));
        rows.addValue(dt);
        return true;
    }
    }
    // Reached only for a FieldType outside the cases above.
    return false;
}

// Each field is a three-item array [name, type, size], the same shape encodeReply writes. The
// column limit is checked before each field is read, so at most kMaxColumns fields are accepted.
// The array is closed before the type and size are validated.
bool readFields(Reader& in, QList<FieldDef>& fields) {
    if (!in.enter(QCborStreamReader::Array, "fields"))
        return false;
    while (in.more()) {
        if (fields.size() >= kMaxColumns)
            return in.fail(QStringLiteral("too many columns"));
        FieldDef f;
        QString type;
        qint64 size = 0;
        if (!in.enter(QCborStreamReader::Array, "field") || !in.text(f.name, "field name") ||
            !in.text(type, "field type") || !in.integer(size, "field size"))
            return false;
        if (in.more())
            return in.fail(QStringLiteral("field: more than three items"));
        if (!in.leave("field"))
            return false;
        if (!readFieldType(type, f.type))
            return in.fail(QStringLiteral("unknown field type \"%1\"").arg(type.left(20)));
        if (size < 0 || size > 65535)
            return in.fail(QStringLiteral("field size out of range"));
        f.size = static_cast<int>(size);
        fields.append(f);
    }
    return in.leave("fields");
}

// The field lists last read on this thread, by their encoded bytes: a run
// gets the same few lists in reply after reply, and each costs a string per
// name and type to decode.
class FieldCache {
public:
    // Scans the eight slots linearly. Slots that were never filled hold empty bytes and are passed
    // over.
    const QList<FieldDef>* find(QByteArrayView bytes) const {
        for (const Entry& e : entries_)
            if (!e.bytes.isEmpty() && QByteArrayView(e.bytes) == bytes)
                return &e.fields;
        return nullptr;
    }
    // The slots form a ring: the ninth distinct list overwrites the first, and so on. Lists longer
    // than 4096 encoded bytes are never cached. Because add() reuses slots, a pointer returned by
    // find() stays meaningful only until the next add(); readPacket copies the list at once.
    void add(QByteArrayView bytes, const QList<FieldDef>& fields) {
        if (bytes.size() > kMaxBytes)
            return;
        Entry& e = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        e.bytes = bytes.toByteArray();
        e.fields = fields;
    }

private:
    static constexpr qsizetype kMaxBytes = 4096;
    struct Entry {
        QByteArray bytes;
        QList<FieldDef> fields;
    };
    std::array<Entry, 8> entries_;
    size_t next_ = 0;
};

// thread_local gives each thread its own cache, so lookups and insertions need no lock.
FieldCache& fieldCache() {
    thread_local FieldCache cache;
    return cache;
}

} // namespace

// Keys may come in any order, except that rows must follow fields. Keys this code does not know
// are skipped.
bool readPacket(Reader& in, DataPacket& p) {
    bool haveFields = false;
    return eachKey(in, "packet", [&](QLatin1String key) {
        QCborStreamReader& r = in.raw();
        if (key == QLatin1String("fields")) {
            // Skipped first to learn its bytes; read only when they are new.
            const qint64 start = r.currentOffset();
            if (!in.skip())
                return false;
            // The view points into the reader's own buffer, from the start offset of the field
            // list to its end.
            const QByteArrayView bytes(in.data() + start, r.currentOffset() - start);
            haveFields = true;
            if (const QList<FieldDef>* known = fieldCache().find(bytes)) {
                p.fields = *known;
                return true;
            }
            // A separate reader decodes only those bytes. finish() rejects trailing data, and its
            // error is copied onto the outer reader.
            Reader sub(bytes.data(), bytes.size());
            if (!readFields(sub, p.fields) || !sub.finish())
                return in.fail(sub.error);
            // A list is cached only after it has decoded successfully, so a malformed list is
            // never served from the cache.
            fieldCache().add(bytes, p.fields);
            return true;
        }
        if (key == QLatin1String("rows")) {
            if (!haveFields)
                return in.fail(QStringLiteral("rows before fields"));
            // When the array states its length, space is reserved for that many rows, with the
            // count first passed through in.cap.
            if (r.isLengthKnown())
                p.rows.reserve(in.cap(static_cast<qsizetype>(r.length())));
            if (!in.enter(QCborStreamReader::Array, "rows"))
                return false;
            const auto width = static_cast<int>(p.fields.size());
            QByteArray text;
            while (in.more()) {
                if (!in.enter(QCborStreamReader::Array, "row"))
                    return false;
                p.rows.beginRow(width);
                int cells = 0;
                // With three fields, a fourth cell fails before it is read. A row with only two
                // cells fails after the row is left, and endRow is not reached in either case.
                while (in.more()) {
                    if (cells >= width)
                        return in.fail(QStringLiteral("row with more cells than fields"));
                    if (!readCell(in, p.fields[cells].type, p.rows, text))
                        return false;
                    ++cells;
                }
                if (!in.leave("row"))
                    return false;
                if (cells != width)
                    return in.fail(QStringLiteral("row with fewer cells than fields"));
                p.rows.endRow();
            }
            return in.leave("rows");
        }
        // Other packet keys are skipped without being read.
        return in.skip();
    });
}

} // namespace suite::proto
