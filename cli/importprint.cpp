#include "cli/importprint.h"
#include "cli/commands.h"
#include <QFileInfo>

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

} // namespace

ImportProgressPrinter::ImportProgressPrinter(QTextStream& err, bool terminal)
    : err_(err), terminal_(terminal) {
    clock_.start();
}

void ImportProgressPrinter::show(const QString& stage, const QString& file, int percent,
                                 qint64 line) {
    if (terminal_) {
        const double seconds = std::max(0.001, double(clock_.elapsed()) / 1000.0);
        const int filled = percent * 30 / 100;
        err_ << "\r" << stage << " " << QFileInfo(file).fileName() << " [" << QString(filled, u'#')
             << QString(30 - filled, u'.') << "] " << percent << "%";
        if (line > 0)
            err_ << " linha " << line << ", " << qint64(double(line) / seconds) << " linhas/s";
        err_ << "   ";
        drawn_ = true;
    } else if (file != lastFile_ || percent / 10 != lastPercent_ / 10) {
        // A line every tenth of a file, not at every step.
        err_ << stage << " " << file;
        if (line > 0)
            err_ << ": linha " << line;
        err_ << " (" << percent << "%)\n";
    }
    lastFile_ = file;
    lastPercent_ = percent;
    err_.flush();
}

void ImportProgressPrinter::step(const QString& text) {
    done();
    err_ << text << "\n";
    err_.flush();
}

void ImportProgressPrinter::show(const importer::ImportProgress& p) {
    switch (p.stage) {
    case importer::ImportProgress::Stage::Read:
        done();
        return;
    case importer::ImportProgress::Stage::Reconciling:
        step(QStringLiteral("conferindo com os métodos do servidor..."));
        return;
    case importer::ImportProgress::Stage::Encoding:
        show(QStringLiteral("examinando"), p.file, p.percent, p.line);
        return;
    case importer::ImportProgress::Stage::Records:
        show(QStringLiteral("lendo"), p.file, p.percent, p.line);
        return;
    }
}

void ImportProgressPrinter::done() {
    if (drawn_) {
        err_ << "\n";
        err_.flush();
        drawn_ = false;
    }
    lastFile_.clear();
    lastPercent_ = -1;
}

int printImportReport(const importer::ImportReport& report, const QString& company,
                      QTextStream& out, QTextStream& err) {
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
