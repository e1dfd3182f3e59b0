#pragma once
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <span>

// The data of a company that its ECD books do not carry (its accountant's
// office, the supplier of the system that keeps its books): what each datum
// is, how it is checked, and where it is kept. Shared by the command line
// (`gerarqprev cadastro`), the server (for a workstation) and the import screen.
namespace cadastro {

struct Datum {
    const char* key;    // the command line's option without "--", e.g. "contador-nome"
    const char* table;  // CONTADOR or TECEMPR
    const char* column; // as docs/schema.md has it
    int width;          // characters
    const char* label;  // Portuguese, for the user
    bool cnpj = false;  // typed with or without its mask, kept as digits
};

// Every datum, in the order they are shown.
std::span<const Datum> data();
// The datum of that key; nullptr when there is none.
const Datum* find(const QString& key);

// By key; a key absent is a datum left as it is.
using Values = QMap<QString, QString>;

// The value as it is kept: trimmed, a CNPJ's digits only.
QString normalized(const Datum& d, const QString& typed);
// Why a normalized value cannot be kept (too long, a CNPJ whose check digits
// are wrong), in Portuguese; empty when it can.
QString problem(const Datum& d, const QString& value);

// The company's data as kept (every key, empty when not kept). Throws
// db::DatabaseError.
Values load(QSqlDatabase& db, const QString& company);
// Keeps the values given, in one transaction: checked first, and nothing is
// written when one is refused. Returns why it was refused (an unknown
// company, a value that problem() refuses, a new row without its name), in
// Portuguese; empty when kept. Throws db::DatabaseError, nothing written.
QString save(QSqlDatabase& db, const QString& company, const Values& values);

} // namespace cadastro
