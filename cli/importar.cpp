#include "cli/importar.h"
#include "cli/bases.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "db/dbgeral.h"
#include "importer/importbooks.h"
#include "server/localserver.h"
#include "suite/core/utils.h"
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <memory>

namespace cli {
namespace {

using importer::Finding;

const QString kDay = QStringLiteral("dd/MM/yyyy");

QString placeOf(const Finding& f) {
    QString where = QFileInfo(f.place.file).fileName();
    if (f.place.line > 0)
        where += QStringLiteral(", linha %1").arg(f.place.line);
    if (f.place.field > 0)
        where += QStringLiteral(", campo %1").arg(f.place.field);
    return where;
}

void printFindings(const QList<Finding>& findings, QTextStream& out) {
    for (const Finding& f : findings)
        out << (f.severity == Finding::Severity::Error ? "  erro: " : "  aviso: ") << placeOf(f)
            << ": " << f.text << "\n";
}

// Progress of the read: a bar redrawn in place on a terminal, a line now
// and then elsewhere.
class Progress {
public:
    Progress(QTextStream& err, bool terminal) : err_(err), terminal_(terminal) { clock_.start(); }
    void show(const importer::ImportProgress& p) {
        if (p.stage == importer::ImportProgress::Stage::Read) {
            done();
            return;
        }
        const double seconds = std::max(0.001, double(clock_.elapsed()) / 1000.0);
        const int percent = p.percent;
        const QString stage = p.stage == importer::ImportProgress::Stage::Encoding
                                  ? QStringLiteral("examinando")
                                  : QStringLiteral("lendo");
        if (terminal_) {
            const int filled = percent * 30 / 100;
            err_ << "\r" << stage << " " << QFileInfo(p.file).fileName() << " ["
                 << QString(filled, u'#') << QString(30 - filled, u'.') << "] " << percent
                 << "% linha " << p.line << ", " << qint64(double(p.line) / seconds)
                 << " linhas/s   ";
        } else if (p.stage == importer::ImportProgress::Stage::Records) {
            err_ << stage << " " << p.file << ": linha " << p.line << " (" << percent << "%)\n";
        }
        err_.flush();
    }
    void done() {
        if (terminal_) {
            err_ << "\n";
            err_.flush();
        }
    }

private:
    QTextStream& err_;
    bool terminal_;
    QElapsedTimer clock_;
};

} // namespace

int runImportar(const QStringList& args, QTextStream& out, QTextStream& err, bool terminal) {
    if (args.isEmpty() || args.front() != QLatin1String("ecd")) {
        err << "gerarqprev: importar espera o formato de origem: importar ecd ...\n" << usage();
        return ExitUsage;
    }
    Options o;
    if (!parse(args.mid(1),
               {QStringLiteral("--empresa"), QStringLiteral("--banco"), QStringLiteral("--base")},
               {QStringLiteral("--simular")}, o, err, true))
        return ExitUsage;
    const QString typedCompany = o.value("--empresa").trimmed();
    if (typedCompany.isEmpty() || typedCompany.size() > 2) {
        err << "gerarqprev: informe --empresa com o código da empresa (até 2 caracteres)\n";
        return ExitUsage;
    }
    if (o.positional.isEmpty()) {
        err << "gerarqprev: informe os arquivos da ECD a importar\n" << usage();
        return ExitUsage;
    }
    for (const QString& file : o.positional) {
        const QFileInfo fi(file);
        if (!fi.isFile() || !fi.isReadable()) {
            err << "gerarqprev: arquivo não encontrado ou sem permissão de leitura: " << file
                << "\n";
            return ExitUsage;
        }
    }
    const bool simulate = o.flags.contains(QStringLiteral("--simular"));
    const QString company = suite::Ajusta(typedCompany, 2);
    // A new base is made for an import, never for a simulation.
    QString url;
    if (!databaseOf(o, !simulate, url, err))
        return ExitUsage;

    const QString connection = QStringLiteral("gerarqprev-importar");
    importer::ImportReport report;
    {
        QSqlDatabase db;
        // The reconciliation asks the server's own methods, on this
        // connection and inside the import's transaction.
        std::unique_ptr<server::LocalServer> methods;
        try {
            db = db::open(url, connection);
            methods = std::make_unique<server::LocalServer>(db);
            methods->setSnapshots(false);
        } catch (const std::exception& e) {
            err << "erro no banco de dados: " << QString::fromUtf8(e.what()) << "\n";
            methods.reset();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection);
            return ExitDatabase;
        }
        Progress progress(err, terminal);
        report = importer::importBooks(
            db, *methods, o.positional, {company, simulate},
            {[&progress](const importer::ImportProgress& p) { progress.show(p); }, {}});
        if (report.outcome == importer::ImportReport::Outcome::DatabaseError)
            progress.done();
        methods.reset();
        db = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase(connection);

    // The report.
    for (const importer::BookRead& b : report.books) {
        out << "Livro " << b.file << "\n"
            << "  período " << b.start.toString(kDay) << " a " << b.end.toString(kDay)
            << ", escrituração " << b.kind << ", leiaute " << b.version << ", codificação "
            << b.encoding << ", " << b.lines << " linhas\n"
            << "  contas " << b.counts.accounts << ", centros de custo " << b.counts.costCentres
            << ", lançamentos " << b.counts.entries << ", partidas " << b.counts.postings
            << ", meses " << b.counts.months << "\n";
    }
    for (const importer::LoadedBook& b : report.loaded)
        out << "Conferência de " << QFileInfo(b.file).fileName() << ": " << b.balancesChecked
            << " saldos mensais (I155) e " << b.resultsChecked
            << " saldos antes do encerramento (I355) reproduzidos pelo servidor\n";
    if (report.renumbered > 0)
        out << report.renumbered
            << " lançamento(s) com número repetido de outro livro receberam sufixo "
               "(docs/importar.md)\n";
    for (const QString& note : report.notes)
        out << "nota: " << note << "\n";
    if (!report.findings.isEmpty()) {
        out << "Ocorrências:\n";
        printFindings(report.findings, out);
    }
    out.flush();

    switch (report.outcome) {
    case importer::ImportReport::Outcome::Imported:
        out << "Importação concluída para a empresa " << company << ".\n";
        return ExitOk;
    case importer::ImportReport::Outcome::Simulated:
        out << "Simulação: os livros seriam importados para a empresa " << company
            << "; nada foi alterado.\n";
        return ExitOk;
    case importer::ImportReport::Outcome::DatabaseError:
        err << "erro no banco de dados: " << report.databaseError
            << "\nNada foi alterado no banco.\n";
        return ExitDatabase;
    case importer::ImportReport::Outcome::Cancelled:
        err << "Importação interrompida: nada foi alterado no banco.\n";
        return ExitCancelled;
    case importer::ImportReport::Outcome::Refused:
        break;
    }
    err << "Importação recusada" << (report.hasErrors() ? "" : " pela conferência com o banco")
        << ": nada foi alterado no banco.\n";
    return ExitCheck;
}

} // namespace cli
