/*
 * Runs the cadastro command: it parses --empresa, the database choice and one option per cadastro
 * datum, checks every given value, then opens the database and either shows the company's kept
 * data or saves the given values. Options come from cadastro::data(), so the same list drives the
 * parse, the collection of values and the display. Value checks run before databaseOf and
 * db::open, so a bad value never reaches a database. The named connection is opened, migrated and
 * used, then its handle is reset before removeDatabase.
 */
#include "cli/cadastro.h"
#include "cadastro/cadastro.h"
#include "cli/bases.h"
#include "cli/commands.h"
#include "cli/importar.h"
#include "cli/options.h"
#include "db/dbgeral.h"
#include "suite/core/utils.h"
#include <QSqlDatabase>
#include <stdexcept>

namespace cli {
namespace {

// A datum's key with "--" in front, so a key k is both parsed and printed as the option --k.
QString optionOf(const cadastro::Datum& d) {
    return QStringLiteral("--") + QLatin1String(d.key);
}

// One line per datum, in cadastro::data() order: its label, its option and the kept value, which
// is empty when values lacks the key.
void show(const cadastro::Values& values, QTextStream& out) {
    for (const cadastro::Datum& d : cadastro::data())
        out << d.label << " (" << optionOf(d) << "): " << values.value(QLatin1String(d.key))
            << "\n";
}

} // namespace

int runCadastro(const QStringList& args, QTextStream& out, QTextStream& err) {
    // The value-taking options are the three fixed ones plus one per datum; the empty flag list
    // means no flag is accepted.
    QStringList valued{QStringLiteral("--empresa"), QStringLiteral("--banco"),
                       QStringLiteral("--base")};
    for (const cadastro::Datum& d : cadastro::data())
        valued << optionOf(d);
    Options o;
    if (!parse(args, valued, {}, o, err))
        return ExitUsage;
    const QString typed = o.value("--empresa").trimmed();
    // A code is refused when it is empty after trimming or longer than two characters, so "1" or
    // "01" passes and "001" does not.
    if (typed.isEmpty() || typed.size() > 2) {
        err << "gerarqprev: informe --empresa com o código da empresa (até 2 caracteres)\n";
        return ExitUsage;
    }
    const QString company = suite::Ajusta(typed, 2);
    cadastro::Values values;
    // Only options present on the line become values, so an empty map later means show rather than
    // save.
    for (const cadastro::Datum& d : cadastro::data())
        if (o.values.contains(optionOf(d)))
            values.insert(QLatin1String(d.key), o.values.value(optionOf(d)));
    // The values are checked before any database is opened.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // The key came from cadastro::data(), so find returns its datum. Each value is checked in
        // its normalized form, and the first problem ends the command with ExitCheck.
        const cadastro::Datum& d = *cadastro::find(it.key());
        if (const QString p = cadastro::problem(d, cadastro::normalized(d, it.value()));
            !p.isEmpty()) {
            err << p << "\n";
            return ExitCheck;
        }
    }

    QString url;
    // With create false, --base must name a base that already exists.
    if (!databaseOf(o, false, url, err))
        return ExitUsage;
    const QString connection = QStringLiteral("gerarqprev-cadastro");
    int status = ExitOk;
    {
        QSqlDatabase db;
        try {
            // Open and migration are inside the try, so their failures become ExitDatabase with
            // the "nothing changed" note.
            db = db::open(url, connection);
            db::applyMigrations(db);
            if (!db::companyName(db, company)) {
                err << "Empresa não cadastrada: " << company
                    << ". Importe seus livros antes (gerarqprev importar ecd).\n";
                status = ExitCheck;
            } else if (values.isEmpty()) {
                show(cadastro::load(db, company), out);
            } else if (const QString refused = cadastro::save(db, company, values);
                       !refused.isEmpty()) {
                err << refused << "\n";
                status = ExitCheck;
            } else {
                out << "Cadastro da empresa " << company << " atualizado.\n";
            }
        } catch (const std::exception& e) {
            err << "erro no banco de dados: " << QString::fromUtf8(e.what())
                << "\nNada foi alterado no banco.\n";
            status = ExitDatabase;
        }
        // The handle is dropped before removeDatabase, so no copy of the connection is still alive
        // when it is removed.
        db = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase(connection);
    return status;
}

} // namespace cli
