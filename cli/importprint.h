#pragma once
#include "importer/importbooks.h"
#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

// What `gerarqprev importar ecd` prints, whether the books are imported
// here or by the application server: the progress and the report.
namespace cli {

// Progress: a bar redrawn in place on a terminal, a line now and then
// elsewhere.
class ImportProgressPrinter {
public:
    ImportProgressPrinter(QTextStream& err, bool terminal);
    // A stage of a file: "lendo", "enviando"...; line 0 when not counted.
    void show(const QString& stage, const QString& file, int percent, qint64 line);
    // A stage without a file or a percent (the reconciliation).
    void step(const QString& text);
    // The import's own progress.
    void show(const importer::ImportProgress& p);
    // Ends a bar drawn in place.
    void done();

private:
    QTextStream& err_;
    bool terminal_;
    bool drawn_ = false;
    int lastPercent_ = -1;
    QString lastFile_;
    QElapsedTimer clock_;
};

// The report on out (and the outcome's sentence on out or err); returns the
// command's exit status for it.
int printImportReport(const importer::ImportReport& report, const QString& company,
                      QTextStream& out, QTextStream& err);

} // namespace cli
