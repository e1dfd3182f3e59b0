/*
 * Merges a book's buffered chart lines into the in-memory chart and CONTCTBL, and from the whole
 * chart rewrites the code pictures in PICTURE. mergeChart() runs from pastChart() and closeBook()
 * once the lines are complete, so superiors can be checked against accounts earlier in the same
 * merge; updatePictures() runs from finish(), and only when some account was added.
 */
#include "db/sqlrun.h"
#include "importer/chartpicture.h"
#include "importer/loaderimpl.h"
#include <QSqlQuery>
#include <algorithm>

namespace importer {

// The book's I050 lines are merged once they are all read: superiors go
// in before the accounts under them, whatever order the file has.
void Loader::Impl::mergeChart() {
    if (!book || book->accounts.isEmpty())
        return;
    auto lines = std::move(book->accounts);
    book->accounts.clear();
    // The stable sort puts lower levels first and keeps file order within a level. For example,
    // account 1.01 (level 2) listed before account 1 (level 1) is merged after it, so the superior
    // test below finds 1.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& x, const auto& y) { return x.first.level < y.first.level; });
    // Both statements are prepared on first use and reused for every line of the merge.
    std::unique_ptr<QSqlQuery> insert, rename;
    int conflicts = 0;
    for (const auto& [a, place] : lines) {
        const std::optional<QString> nature = natureOf(a.nature);
        const QString type = QString(a.type);
        // An unknown nature or a type other than "S" or "A" is left to the checks rather than
        // written.
        if (!nature || (type != QLatin1String("S") && type != QLatin1String("A"))) {
            leaveToChecks();
            continue;
        }
        if (a.level < 1 || a.level > 9) {
            error({place.file, place.line, 5},
                  QStringLiteral("Conta %1: nível %2; o plano aceita os níveis 1 a 9.")
                      .arg(a.code)
                      .arg(a.level));
            continue;
        }
        const auto it = chart.find(a.code);
        // Any difference in nature, level, type or superior is a conflict; every conflict is
        // counted, but only the first kShown get a finding of their own, and the summary after the
        // loop names the total.
        if (it != chart.end()) {
            const ChartRow& c = *it;
            if (c.nature != *nature || c.level != a.level || c.type != type ||
                c.superior != a.superior) {
                if (++conflicts > kShown)
                    continue;
                error({place.file, place.line, 6},
                      QStringLiteral("Conta %1: no plano deste banco tem natureza %2, nível %3, "
                                     "tipo %4, superior \"%5\"; no livro, natureza %6, nível "
                                     "%7, tipo %8, superior \"%9\".")
                          .arg(a.code, c.nature)
                          .arg(c.level)
                          .arg(c.type, c.superior, *nature)
                          .arg(a.level)
                          .arg(type, a.superior));
                continue;
            }
            // An account already stored is renamed only when the book's date is later and the name
            // differs; the map changes even when nothing is written.
            if (a.changed > c.changed && a.name != c.name) {
                it->name = a.name;
                it->changed = a.changed;
                if (writing()) {
                    if (!rename)
                        rename = std::make_unique<QSqlQuery>(db::prepare(
                            db, QStringLiteral("CONTCTBL"),
                            QStringLiteral("UPDATE CONTCTBL SET NMCONTCTBL = ?, DTATUALIZ = ?"
                                           " WHERE CDCONTCTBL = ?")));
                    rename->bindValue(0, a.name);
                    rename->bindValue(1, a.changed);
                    rename->bindValue(2, a.code);
                    db::exec(*rename, QStringLiteral("CONTCTBL"));
                }
            }
            continue;
        }
        // A superior must already be in the chart, whether stored or merged earlier in this loop;
        // otherwise the checks are left to refuse the line.
        if (a.level > 1 && !chart.contains(a.superior)) {
            leaveToChecks();
            continue;
        }
        // A level-1 account keeps no superior: an empty string in the map and NULL in CDCONTANTE.
        chart.insert(a.code, {*nature, type, a.level > 1 ? a.superior : QString(), a.name, a.level,
                              a.changed});
        chartChanged = true;
        if (!writing())
            continue;
        if (!insert)
            insert = std::make_unique<QSqlQuery>(db::prepare(
                db, QStringLiteral("CONTCTBL"),
                QStringLiteral("INSERT INTO CONTCTBL (CDCONTCTBL, NMCONTCTBL, CDNVCONTCTBL,"
                               " IDTIPOCONT, CDCONTANTE, IDNATCONT, DTATUALIZ)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?)")));
        insert->bindValue(0, a.code);
        insert->bindValue(1, a.name);
        insert->bindValue(2, a.level);
        insert->bindValue(3, type);
        insert->bindValue(4, a.level > 1 ? QVariant(a.superior) : nullText());
        insert->bindValue(5, *nature);
        // An account without a valid date takes the book's start.
        insert->bindValue(6, a.changed.isValid() ? a.changed : book->report.start);
        db::exec(*insert, QStringLiteral("CONTCTBL"));
    }
    if (conflicts > 0)
        error({book->report.file, 0, 0},
              QStringLiteral("%1 conta(s) do livro conflitam com o plano de contas já guardado "
                             "nesta base%2. Uma base guarda um só plano de contas: importe "
                             "os livros desta empresa numa base própria (--base NOME, que a "
                             "cria), ou em outro banco (--banco).")
                  .arg(conflicts)
                  .arg(conflicts > kShown
                           ? QStringLiteral(" (as primeiras %1 estão listadas)").arg(kShown)
                           : QString()));
}

// The pictures follow the chart when its codes allow; otherwise they
// stay and the report says so.
void Loader::Impl::updatePictures() {
    // The pictures are derived from every account in the chart, not only the new ones; an empty
    // levelPicture() result leaves PICTURE as it was and adds a note instead.
    if (!chartChanged)
        return;
    QList<CodeShape> shapes;
    shapes.reserve(chart.size());
    for (auto it = chart.cbegin(); it != chart.cend(); ++it)
        shapes.append({it.key(), it->superior, it->level});
    const QString level = levelPicture(shapes);
    if (level.isEmpty()) {
        notes << QStringLiteral("As máscaras dos códigos de conta (tabela PICTURE) ficaram "
                                "como estavam: os códigos do plano não seguem um só padrão de "
                                "separadores e tamanhos por nível. Confira a lista de contas "
                                "de resultado da tela.");
        return;
    }
    const QString edit = editPicture(level);
    // Kind 0 takes the level picture and kind 2 the edit picture derived from it; each is replaced
    // by a delete followed by an insert.
    for (const auto& [kind, text] : {std::pair{0, level}, std::pair{2, edit}}) {
        db::run(db, QStringLiteral("PICTURE"),
                QStringLiteral("DELETE FROM PICTURE WHERE IDTIPOPICT = ?"), {kind});
        db::run(db, QStringLiteral("PICTURE"),
                QStringLiteral("INSERT INTO PICTURE (IDTIPOPICT, DSPICTURE) VALUES (?, ?)"),
                {kind, text});
    }
}

} // namespace importer
