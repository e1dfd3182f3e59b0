/*
 * Binds server data packets to a dataset's declared fields and reads them back as typed values.
 * SetData() checks each declared field against the packet's columns by name and type, keeps a map
 * from declared field to packet column and takes the packet's rows; packet columns no field
 * declares are ignored. First(), Next() and Eof() move a cursor over those rows, and TField reads
 * one column through value() on the cursor row or on a fixed row, converting to text, number or
 * date. Close() drops the rows, after which every read gives null.
 */
#include "clientdataset.h"
#include <cmath>
#include <cstdio>

namespace suite {
namespace {

// Portuguese type names used only in SetData's error messages.
const char* typeName(FieldType t) {
    switch (t) {
    case FieldType::String:
        return "texto";
    case FieldType::Float:
        return "numérico";
    case FieldType::Integer:
        return "inteiro";
    case FieldType::DateTime:
        return "data/hora";
    }
    // Reached only for a value outside the four listed types.
    return "?";
}

// A packet column can feed a declared field when its values read the same way:
// an integer column fills a float field without loss, nothing else converts.
bool compatible(FieldType declared, FieldType delivered) {
    if (declared == delivered)
        return true;
    // An Integer column may fill a Float field; a Float column cannot fill an Integer field, and
    // text converts to nothing.
    return declared == FieldType::Float && delivered == FieldType::Integer;
}

// General floating-point text: up to 15 significant digits, decimal comma, no
// trailing zeros, exponent below -5 or from 15 on.
QString generalFloat(double v) {
    // NaN and infinities give an empty text.
    if (!std::isfinite(v))
        return {};
    if (v == 0.0)
        return QStringLiteral("0");
    char buf[40];
    // One digit before the point and 14 after make 15 significant digits, rounded by snprintf.
    std::snprintf(buf, sizeof buf, "%.14e", v); // d.dddddddddddddde±XX
    QString out;
    const char* p = buf;
    if (*p == '-') {
        out.append(u'-');
        ++p;
    }
    QString digits;
    // Collects the mantissa digits without the point, stopping at 'e'.
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            digits.append(QChar::fromLatin1(*p));
    // p is at 'e', so atoi reads the signed exponent.
    const int exp = std::atoi(p + 1);
    // Trailing zeros are dropped, keeping at least one digit.
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);
    // 1e15 gives digits "1", exp 15, text "1E15"; 1.5e-6 gives "15", exp -6, text "1,5E-6".
    if (exp < -5 || exp >= 15) {
        out.append(digits.front());
        if (digits.size() > 1) {
            out.append(u',');
            out.append(QStringView(digits).mid(1));
        }
        out.append(u'E');
        out.append(QString::number(exp));
        return out;
    }
    // 0.00123 gives digits "123", exp -3: "0," then two zeros then "123", that is "0,00123".
    if (exp < 0) {
        out.append(QStringLiteral("0,"));
        out.append(QString(-exp - 1, u'0'));
        out.append(digits);
        return out;
    }
    // A whole number: 1200 gives digits "12", exp 3, then two zeros, "1200".
    if (digits.size() <= exp + 1) {
        out.append(digits);
        out.append(QString(exp + 1 - digits.size(), u'0'));
        return out;
    }
    // 3.25 gives digits "325", exp 0: "3", comma, "25".
    out.append(QStringView(digits).left(exp + 1));
    out.append(u',');
    out.append(QStringView(digits).mid(exp + 1));
    return out;
}

} // namespace

// --- TField -----------------------------------------------------------------

const FieldDecl& TField::decl() const {
    return ds_.fields().at(index_);
}

bool TField::IsNull() const {
    // No such row yields a null QVariant, so IsNull() is true there too.
    return ds_.value(index_, row_).isNull();
}

QString TField::AsString() const {
    const QVariant v = ds_.value(index_, row_);
    if (v.isNull())
        return {};
    // Formatting follows the declared type, so an Integer column in a Float field prints through
    // generalFloat.
    switch (decl().type) {
    case FieldType::String:
        return v.toString();
    case FieldType::Float:
        return generalFloat(v.toDouble());
    case FieldType::Integer:
        return QString::number(v.toLongLong());
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        // Only the date is kept; the time of day is dropped.
        return dt.isValid() ? dt.date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
    }
    }
    return {};
}

double TField::AsFloat() const {
    const QVariant v = ds_.value(index_, row_);
    if (v.isNull())
        return 0.0;
    // Text accepts a comma as decimal point; "1.234,5" becomes "1.234.5", fails to parse and gives
    // 0.
    if (v.typeId() == QMetaType::QString) {
        QString s = v.toString().trimmed();
        s.replace(u',', u'.');
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok ? d : 0.0;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

QDateTime TField::AsDateTime() const {
    const QVariant v = ds_.value(index_, row_);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QString) {
        // Text is read as dd/MM/yyyy at midnight; any other layout gives an invalid QDateTime.
        const QDate d = QDate::fromString(v.toString().trimmed(), QStringLiteral("dd/MM/yyyy"));
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    return v.toDateTime();
}

// --- TClientDataSet ---------------------------------------------------------

TClientDataSet::TClientDataSet(QString name, QList<FieldDecl> fields)
    : name_(std::move(name)), decls_(std::move(fields)) {}

void TClientDataSet::SetData(const DataPacket& packet) {
    QList<int> columns;
    columns.reserve(decls_.size());
    for (const FieldDecl& d : decls_) {
        const int col = packet.indexOf(d.name);
        // Throws before any member changes, so the dataset keeps its previous content and state.
        if (col < 0)
            throw EDataSetError(QStringLiteral("%1: campo %2 não encontrado no pacote de dados.")
                                    .arg(name_, d.name)
                                    .toStdString());
        const FieldType got = packet.fields.at(col).type;
        if (!compatible(d.type, got))
            throw EDataSetError(
                QStringLiteral("%1: campo %2 de tipo incompatível (esperado %3, recebido %4).")
                    .arg(name_, d.name, QString::fromUtf8(typeName(d.type)),
                         QString::fromUtf8(typeName(got)))
                    .toStdString());
        columns.append(col);
    }
    // A short row would make every later read of it go out of range.
    const qsizetype width = packet.fields.size();
    // Every row is checked before anything is committed.
    for (qsizetype r = 0; r < packet.rows.size(); ++r)
        if (packet.rows.width(r) != width)
            throw EDataSetError(
                QStringLiteral("%1: linha %2 do pacote com %3 valores para %4 campos.")
                    .arg(name_)
                    .arg(r + 1)
                    .arg(packet.rows.width(r))
                    .arg(width)
                    .toStdString());
    // Committed only after all checks passed.
    columnOf_ = std::move(columns);
    rows_ = packet.rows; // shared, not copied
    row_ = 0;
    active_ = true;
}

void TClientDataSet::Close() {
    rows_.clear();
    columnOf_.clear();
    row_ = 0;
    active_ = false;
}

void TClientDataSet::First() {
    row_ = 0;
}

void TClientDataSet::Next() {
    // Stops one past the last row, which is exactly where Eof() turns true.
    if (row_ < rows_.size())
        ++row_;
}

bool TClientDataSet::Eof() const {
    return !active_ || row_ >= rows_.size();
}

bool TClientDataSet::IsEmpty() const {
    return !active_ || rows_.isEmpty();
}

int TClientDataSet::RecordCount() const {
    return active_ ? static_cast<int>(rows_.size()) : 0;
}

TField TClientDataSet::FieldByName(const QString& name) const {
    // Linear, case-insensitive search; the first matching declaration wins.
    for (int i = 0; i < decls_.size(); ++i)
        if (decls_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return TField(*this, i);
    throw EDataSetError(
        QStringLiteral("%1: campo %2 não declarado.").arg(name_, name).toStdString());
}

QVariant TClientDataSet::value(int declIndex, int n) const {
    const int row = n < 0 ? row_ : n;
    // A closed dataset, a row past the end or an unknown field all give a null QVariant rather
    // than throwing.
    if (!active_ || row >= rows_.size() || declIndex < 0 || declIndex >= columnOf_.size())
        return {};
    return rows_.value(row, columnOf_.at(declIndex));
}

} // namespace suite
