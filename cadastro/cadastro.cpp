/*
 * Keeps the data of a company that its books lack, such as its accountant and system supplier, in
 * the CONTADOR and TECEMPR tables. A fixed table maps each key to its table, column, width, label
 * and whether it is a CNPJ. normalized and problem shape and check a typed value. load reads every
 * datum with one query each. save checks every value first, then in one transaction updates each
 * table's existing row or inserts a new one, which needs its name datum. A refusal or an exception
 * rolls everything back.
 */
#include "cadastro/cadastro.h"
#include "db/dbgeral.h"
#include "db/sqlrun.h"
#include "suite/core/utils.h"
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <iterator>

namespace cadastro {
namespace {

// Column names and widths as the schema has them (docs/schema.md).
const Datum kData[] = {
    {"contador-nome", "CONTADOR", "NMCONTADOR", 30, "Nome do contador"},
    {"escritorio-cnpj", "CONTADOR", "NRINSJURCONT", 14, "CNPJ do escritório", true},
    {"cep", "CONTADOR", "NRCEP", 15, "CEP"},
    {"logradouro", "CONTADOR", "DSLOGRADOURO", 50, "Logradouro"},
    {"complemento", "CONTADOR", "DSCOMPLLOGRA", 20, "Complemento"},
    {"bairro", "CONTADOR", "DSBAIRRO", 20, "Bairro"},
    {"telefone", "CONTADOR", "NRTELCONTATO", 25, "Telefone"},
    {"fax", "CONTADOR", "NRFAXCONTATO", 25, "Fax"},
    {"email", "CONTADOR", "DSENDINTERN", 60, "Correio eletrônico"},
    {"tecnologia-nome", "TECEMPR", "NMRAZSOCEMPR", 80, "Fornecedor do sistema"},
    {"tecnologia-cnpj", "TECEMPR", "NRINSJUREMPR", 14, "CNPJ do fornecedor", true},
    {"tecnologia-telefone", "TECEMPR", "NRTELEFOEMPR", 25, "Telefone do fornecedor"},
};

// save walks the tables in this order, CONTADOR before TECEMPR.
const char* const kTables[] = {"CONTADOR", "TECEMPR"};

// The datum a new row of the table cannot go without.
const Datum& requiredOf(const QString& table) {
    // Any table other than CONTADOR maps to the supplier's name. The dereference relies on both
    // keys being present in kData.
    return *find(table == QLatin1String("CONTADOR") ? QStringLiteral("contador-nome")
                                                    : QStringLiteral("tecnologia-nome"));
}

// A null result from db::single is taken as "no row for this company".
bool rowExists(QSqlDatabase& db, const QString& table, const QString& company) {
    // Table names come from kData, never from the user.
    return !db::single(db, QStringLiteral("ler o cadastro"),
                       QStringLiteral("SELECT 1 FROM %1 WHERE CDEMPRESA = ?").arg(table), {company})
                .isNull();
}

} // namespace

std::span<const Datum> data() {
    return kData;
}

const Datum* find(const QString& key) {
    const auto* it = std::find_if(std::begin(kData), std::end(kData),
                                  [&key](const Datum& d) { return key == QLatin1String(d.key); });
    // The key must match exactly; an unknown key yields nullptr.
    return it == std::end(kData) ? nullptr : it;
}

QString normalized(const Datum& d, const QString& typed) {
    const QString v = typed.trimmed();
    // A CNPJ keeps only its digits, so " 12.345.678/0001-00 " becomes "12345678000100". Other data
    // are only trimmed.
    return d.cnpj ? QString(v).remove(QRegularExpression(QStringLiteral("[^0-9]"))) : v;
}

QString problem(const Datum& d, const QString& value) {
    // The width is checked against the QString's size. For example, a 31-character accountant name
    // is refused against its width of 30.
    if (value.size() > d.width)
        return QStringLiteral("%1 com %2 caracteres; o máximo é %3.")
            .arg(QString::fromUtf8(d.label))
            .arg(value.size())
            .arg(d.width);
    // An empty CNPJ passes, so a CNPJ can be cleared. Only a non-empty one goes to suite::CNPJOk.
    if (d.cnpj && !value.isEmpty() && !suite::CNPJOk(value))
        return QStringLiteral("%1 inválido: %2").arg(QString::fromUtf8(d.label), value);
    return {};
}

Values load(QSqlDatabase& db, const QString& company) {
    Values values;
    // A company without a row gives null, stored as an empty string, so every key is present in
    // the result.
    for (const Datum& d : kData) {
        const QVariant v = db::single(db, QStringLiteral("ler o cadastro"),
                                      QStringLiteral("SELECT %1 FROM %2 WHERE CDEMPRESA = ?")
                                          .arg(QLatin1String(d.column), QLatin1String(d.table)),
                                      {company});
        values.insert(QString::fromLatin1(d.key), v.toString());
    }
    return values;
}

QString save(QSqlDatabase& db, const QString& company, const Values& values) {
    // Every value is checked before any write, so the first unknown key or refused value returns
    // without touching the database.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const Datum* d = find(it.key());
        if (!d)
            return QStringLiteral("Dado desconhecido: %1.").arg(it.key());
        if (QString p = problem(*d, normalized(*d, it.value())); !p.isEmpty())
            return p;
    }
    // The company must already exist before its data can be kept.
    if (!db::companyName(db, company))
        return QStringLiteral("Empresa não cadastrada: %1. Importe seus livros antes.")
            .arg(company);
    const QString what = QStringLiteral("gravar o cadastro");
    if (!db.transaction())
        db::fail(what, db.lastError());
    try {
        for (const char* name : kTables) {
            const QString table = QString::fromLatin1(name);
            QStringList columns;
            QVariantList binds;
            // Only the keys given become columns, in kData's order.
            for (const Datum& d : kData)
                if (QLatin1String(d.table) == table && values.contains(QLatin1String(d.key))) {
                    columns << QLatin1String(d.column);
                    binds << normalized(d, values.value(QLatin1String(d.key)));
                }
            // A table with none of its keys among the values is left untouched.
            if (columns.isEmpty())
                continue;
            if (rowExists(db, table, company)) {
                binds << company;
                // For example, columns A and B give "SET A = ?, B = ? WHERE CDEMPRESA = ?", with
                // the company bound last.
                db::run(db, what,
                        QStringLiteral("UPDATE %1 SET %2 = ? WHERE CDEMPRESA = ?")
                            .arg(table, columns.join(QStringLiteral(" = ?, "))),
                        binds);
                continue;
            }
            // A new row needs its name, given and non-empty after trimming. Because CONTADOR is
            // written first, refusing TECEMPR here also rolls back CONTADOR's write.
            const Datum& required = requiredOf(table);
            if (normalized(required, values.value(QLatin1String(required.key))).isEmpty()) {
                db.rollback();
                return QStringLiteral("Para cadastrar %1 desta empresa informe também %2.")
                    .arg(table == QLatin1String("CONTADOR")
                             ? QStringLiteral("o contador")
                             : QStringLiteral("o fornecedor do sistema"),
                         QString::fromUtf8(required.label));
            }
            // The company is bound first for CDEMPRESA. With two columns the placeholders read
            // "VALUES (?, ?, ?)".
            binds.prepend(company);
            db::run(db, what,
                    QStringLiteral("INSERT INTO %1 (CDEMPRESA, %2) VALUES (?%3)")
                        .arg(table, columns.join(QStringLiteral(", ")),
                             QStringLiteral(", ?").repeated(columns.size())),
                    binds);
        }
        if (!db.commit())
            db::fail(what, db.lastError());
    } catch (...) {
        // Any exception rolls back the whole transaction and is rethrown, so nothing is kept.
        db.rollback();
        throw;
    }
    return {};
}

} // namespace cadastro
