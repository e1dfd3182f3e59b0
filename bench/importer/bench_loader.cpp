// bench_loader [POSTINGS] [--banco URL]: loads a synthetic, consistent
// year of POSTINGS postings (default 1,000,000) straight into the book checks
// and the loader behind them (no file is read), reconciliation included, then the demo builder's
// ledger of the same size into a SQLite file (the yardstick of both products), and prints both
// times, their ratio and the peak memory. URL: a PostgreSQL url (a schema of it is used and
// dropped); default: a SQLite file.
#include "bench/common/benchutil.h"
#include "db/dbgeral.h"
#include "demo/demo.h"
#include "importer/bookchecks.h"
#include "importer/loader.h"
#include "server/localserver.h"
#include "tests/ecdbooks/syntheticyear.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace importer;

namespace {

// With an empty base, returns a SQLite file path in the temporary folder and touches no server.
// Otherwise it drops and recreates a schema named after name and this process's id, then returns
// base with that schema added as a query parameter. For example, name "import" with pid 4321 gives
// "bench_import_4321".
QString target(const QString& base, const QTemporaryDir& dir, const QString& name) {
    if (base.isEmpty())
        return dir.filePath(name + QStringLiteral(".db"));
    const QString schema =
        QStringLiteral("bench_%1_%2").arg(name).arg(QCoreApplication::applicationPid());
    {
        // The admin handle lives in its own block, so it is destroyed before removeDatabase drops
        // the connection. Qt warns about removing a connection whose handle is still alive.
        QSqlDatabase a = db::open(base, QStringLiteral("admin"));
        QSqlQuery q(a);
        q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
        q.exec(QStringLiteral("CREATE SCHEMA %1").arg(schema));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    // Uses "&" when base already carries a query string and "?" when it does not. The schema
    // always ends up as the url's last parameter.
    return base + (base.contains(u'?') ? QStringLiteral("&schema=") : QStringLiteral("?schema=")) +
           schema;
}

// Nothing to drop for SQLite, since that file lives in the temporary folder. For a server, the
// schema name is taken as the text after the url's last '=', which target always leaves as the
// schema.
void dropSchema(const QString& base, const QString& url) {
    if (base.isEmpty())
        return;
    {
        QSqlDatabase a = db::open(base, QStringLiteral("admin"));
        QSqlQuery q(a);
        q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(url.section(u'=', -1)));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bench::Options o = bench::options(app.arguments().mid(1), 1000000);
    const int postings = o.postings;
    const QString base = o.database;
    QTemporaryDir dir;
    QElapsedTimer t;
    double loadSeconds = 0;
    // The import side goes to --banco when given; the demo below always goes to SQLite.
    const QString loadUrl = target(base, dir, QStringLiteral("import"));
    {
        QSqlDatabase db = db::open(loadUrl, QStringLiteral("import"));
        t.start();
        LoadReport r;
        double fed = 0;
        {
            // Server, loader and checks sit in their own block, so their teardown happens before
            // loadSeconds is read and is counted in it.
            server::LocalServer methods(db);
            methods.setSnapshots(false);
            Loader l(db, methods, {QStringLiteral("01"), false});
            BookChecks checks(l);
            // The checks are attached to the loader only while the synthetic year is fed, then
            // detached before finish.
            l.readWith(&checks);
            ecdtest::feedSyntheticYear(checks, postings);
            l.readWith(nullptr);
            // fed is the time up to the end of feeding. The gap from it to loadSeconds is what
            // finish and teardown take.
            fed = bench::seconds(t);
            r = l.finish(checks.hasErrors());
            if (checks.hasErrors())
                r.findings = checks.findings() + r.findings;
        }
        loadSeconds = bench::seconds(t);
        if (r.outcome != LoadReport::Outcome::Imported) {
            std::printf("import failed: %s\n", qPrintable(r.databaseError));
            for (const Finding& f : r.findings)
                std::printf("  %s\n", qPrintable(f.text));
            return 1;
        }
        // The rate is postings over the whole loadSeconds. The reconciled count adds
        // balancesChecked and resultsChecked of the first book; value(0) gives a default report
        // when there are no books.
        std::printf("import: %d postings in %.2f s (%.0f postings/s; loaded in %.2f s, then "
                    "settled and reconciled), %d I155/I355 values reconciled, peak memory "
                    "%lld kB\n",
                    postings, loadSeconds, postings / loadSeconds, fed,
                    r.books.value(0).balancesChecked + r.books.value(0).resultsChecked,
                    static_cast<long long>(bench::peakKb()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("import"));
    dropSchema(base, loadUrl);

    // An empty base forces a SQLite file even when --banco names a server, so the yardstick is
    // always SQLite.
    const QString demoUrl = target(QString(), dir, QStringLiteral("demo"));
    {
        QSqlDatabase db = db::open(demoUrl, QStringLiteral("demo"));
        // Migrations run before the timer starts, so only makeDemo is timed.
        db::applyMigrations(db);
        t.start();
        demo::makeDemo(db, postings);
        const double demo = bench::seconds(t);
        // For example, a 40 s import against a 20 s demo prints 2.00.
        std::printf("demo builder (SQLite): %d postings in %.2f s; import / demo = %.2f\n",
                    postings, demo, loadSeconds / demo);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demo"));
    return 0;
}
