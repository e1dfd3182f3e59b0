// The demonstration ledger through the methods: the accounting identities the
// generated file relies on hold for every account and month.
#include "db/dbgeral.h"
#include "demo/demo.h"
#include "server/localserver.h"
#include "suite/core/utils.h"
#include "testdb.h"
#include <QSqlQuery>
#include <QtTest>
#include <memory>

using suite::RemoteArg;
using Args = QList<RemoteArg>;

namespace {
// Drops the comma and parses the rest as whole cents, e.g. "1234,56" gives 123456 and "-3,00"
// gives -300. This relies on exactly two digits after the comma.
qint64 cents(const QString& text) {
    // "1234,56"
    QString t = text;
    t.remove(QLatin1Char(','));
    return t.toLongLong();
}
// Rounding absorbs binary error: 0.1 * 100.0 is slightly above 10 and still gives 10.
qint64 cents(double v) {
    return qRound64(v * 100.0);
}
} // namespace

class TestInvariants : public QObject {
    Q_OBJECT
    std::unique_ptr<server::LocalServer> srv;
    const QString conn = QStringLiteral("srv-inv");
    suite::DataPacket ledger; // GetLancCont of 2025

    // Any failed call aborts the whole test run through qFatal rather than failing a single test.
    suite::DataPacket call(const QString& m, Args a) {
        const suite::RemoteResult r = srv->call(m, a);
        if (!r.ok())
            qFatal("%s: %s", qPrintable(m), qPrintable(r.message));
        return r.packet;
    }
    static RemoteArg d(const QDate& x) { return RemoteArg::date(x); }

private slots:
    void initTestCase() {
        // The whole class is skipped when srvtest reports the database unavailable.
        if (const QString why = srvtest::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QSqlDatabase db = srvtest::openFresh(conn);
        demo::makeDemo(db, 4000);
        srv = std::make_unique<server::LocalServer>(db);
        // The 2025 ledger of company "01" is fetched once and shared by the tests below.
        ledger = call("GetLancCont",
                      {RemoteArg::text("01"), d(QDate(2025, 1, 1)), d(QDate(2025, 12, 31))});
    }
    void cleanupTestCase() {
        srv.reset();
        srvtest::dropAll(conn);
    }

    void sizeAsAsked() {
        // The closing entries come on top of the requested postings.
        QVERIFY(ledger.rows.size() >= 4000);
        // Up to 199 rows beyond the 4000 requested postings are allowed for closing entries.
        QVERIFY(ledger.rows.size() < 4000 + 200);
    }

    // A second fresh database built with the same size must give an identical packet, so the demo
    // generation is deterministic.
    void sameArgumentsSameData() {
        const QString other = QStringLiteral("srv-inv-2");
        {
            QSqlDatabase db2 = srvtest::openFresh(other);
            demo::makeDemo(db2, 4000);
            server::LocalServer s2(db2);
            Args a{RemoteArg::text("01"), d(QDate(2025, 1, 1)), d(QDate(2025, 12, 31))};
            QCOMPARE(s2.call("GetLancCont", a).packet, ledger);
        }
        srvtest::dropAll(other);
    }

    void refusesADatabaseWithData() {
        // makeDemo must throw rather than add to a database that already holds data.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, demo::makeDemo(srv->database(), 10));
    }

    void identifiersHaveValidCheckDigits() {
        const suite::DataPacket id = call(
            "GetIdContrib", {RemoteArg::text("01"), d(QDate(2025, 1, 1)), d(QDate(2025, 12, 31))});
        QVERIFY(suite::CNPJOk(id.rows.at(0).at(id.indexOf("NRINSJUREMPR")).toString()));
        const suite::DataPacket c = call("GetDadosCont", {RemoteArg::text("01")});
        QVERIFY(suite::CPFOk(c.rows.at(0).at(c.indexOf("NRCPFRESPONS")).toString()));
        QVERIFY(suite::CNPJOk(c.rows.at(0).at(c.indexOf("NRINSJURCONT")).toString()));
        const suite::DataPacket t = call("GetDadosTecEmpr", {RemoteArg::text("01")});
        QVERIFY(suite::CNPJOk(t.rows.at(0).at(t.indexOf("NRINSJUREMPR")).toString()));
    }

    void chartHasFiveLevelsAndEveryNature() {
        const suite::DataPacket p = call("GetPlanContas", {});
        QVERIFY(p.rows.size() >= 120);
        QSet<QString> codes, natures;
        // Every code in column 4 is collected first, so a parent code in column 5 is found
        // whichever order the rows come in.
        for (const QVariantList& r : p.rows)
            codes.insert(r[4].toString());
        for (const QVariantList& r : p.rows) {
            // Rows marked "A" must be at level 5, and their natures, taken together, must be
            // exactly the six listed.
            if (r[2].toString() == QLatin1String("A")) {
                natures.insert(r[1].toString());
                QCOMPARE(r[3].toString(), QStringLiteral("5"));
            }
            if (!r[5].toString().isEmpty())
                QVERIFY2(codes.contains(r[5].toString()), qPrintable(r[4].toString()));
        }
        QCOMPARE(natures, (QSet<QString>{"1", "2", "3", "4", "5", "9"}));
        // The account mask has five dot-separated parts, matching the five levels.
        QCOMPARE(db::dbPicture(srv->database(), 0).split(QLatin1Char('.')).size(), 5);
        QCOMPARE(call("GetCentrCust", {}).rows.size(), 10);
    }

    void everyEntryBalances() {
        QHash<QString, qint64> net, debits;
        QHash<QString, QString> total;
        // Postings are grouped by column 0, with debits positive and credits negative. For
        // example, D 100,00, C 60,00 and C 40,00 net to 0, and the column 8 total must be 100,00,
        // that is 10000 cents of debits.
        for (const QVariantList& r : ledger.rows) {
            const qint64 v = cents(r[5].toString());
            const bool debit = r[7].toString() == QLatin1String("D");
            net[r[0].toString()] += debit ? v : -v;
            if (debit)
                debits[r[0].toString()] += v;
            total[r[0].toString()] = r[8].toString();
        }
        for (auto it = net.cbegin(); it != net.cend(); ++it) {
            QVERIFY2(it.value() == 0, qPrintable(it.key()));
            QCOMPARE(cents(total.value(it.key())), debits.value(it.key()));
        }
    }

    // Final = previous final + debits - credits, with getcreddeb's totals
    // equal to the month's postings in GetLancCont.
    void monthlyBalancesFollowTheMovements() {
        QHash<QString, qint64> fromLedger; // "account|month|D" -> cents
        for (const QVariantList& r : ledger.rows) {
            // Characters 2 and 3 of column 1 hold the month, e.g. "15032025" gives "03", in the
            // same format as first.toString("MM") used in the key below.
            const QString month = r[1].toString().mid(2, 2);
            fromLedger[r[2].toString() + u'|' + month + u'|' + r[7].toString()] +=
                cents(r[5].toString());
        }
        const suite::DataPacket sm = call(
            "getsaldmens", {RemoteArg::text("01"), d(QDate(2025, 1, 1)), d(QDate(2025, 12, 31))});
        QVERIFY(sm.rows.size() > 100);
        QHash<QString, qint64> last; // account -> signed final of the previous row
        int prevMonth = 0;
        for (const QVariantList& r : sm.rows) {
            const QDate day = r[0].toDateTime().date();
            // Rows come in month order, and last carries each account's signed final into its next
            // month.
            QVERIFY(day.month() >= prevMonth); // ordered by month, then account
            prevMonth = day.month();
            const QString acc = r[2].toString();
            const QDate first = suite::PriDiaMes(day), lastDay = suite::UltimoDiaMes(day);
            qint64 before;
            if (last.contains(acc)) {
                before = last.value(acc);
            } else {
                // The first time an account appears, its opening balance comes from GetSaldAntEnc
                // on the day number before the month starts, with the account wrapped in
                // underscores. D counts as positive, anything else as negative, and no row means
                // 0.
                const suite::DataPacket b =
                    call("GetSaldAntEnc", {RemoteArg::text("01"),
                                           RemoteArg::text(u'_' + acc + u'_'), RemoteArg::text(""),
                                           RemoteArg::real(suite::DateToDayNumber(first) - 1.0)});
                before = b.rows.isEmpty()
                             ? 0
                             : cents(b.rows[0][1].toString()) *
                                   (b.rows[0][2].toString() == QLatin1String("D") ? 1 : -1);
            }
            // The same call with the "T" flag moved one argument later gives the credits below,
            // and each total must equal the ledger's sum for that month.
            const qint64 deb =
                cents(call("getcreddeb",
                           {RemoteArg::text("01"), d(first), d(lastDay), RemoteArg::text(""),
                            RemoteArg::text("T"), RemoteArg::text(acc)})
                          .rows[0][0]
                          .toDouble());
            const qint64 cred =
                cents(call("getcreddeb",
                           {RemoteArg::text("01"), d(first), d(lastDay), RemoteArg::text("T"),
                            RemoteArg::text(""), RemoteArg::text(acc)})
                          .rows[0][0]
                          .toDouble());
            const QString key = acc + u'|' + first.toString("MM") + u'|';
            QCOMPARE(deb, fromLedger.value(key + u'D'));
            QCOMPARE(cred, fromLedger.value(key + u'C'));
            // Example: before = 50000 (D), deb = 20000, cred = 5000 gives final = 65000, signed as
            // D.
            const qint64 final =
                cents(r[3].toDouble()) * (r[4].toString() == QLatin1String("D") ? 1 : -1);
            QCOMPARE(final, before + deb - cred);
            last[acc] = final;
        }
    }

    void resultAccountsAreClosedAtYearEnd() {
        // With both text references set to "T", every returned account must start with 4, and more
        // than five must have a non-zero balance.
        const suite::DataPacket pre =
            call("GetSaldAntEnc", {RemoteArg::text("01"), RemoteArg::textRef("T"),
                                   RemoteArg::textRef("T"), d(QDate(2025, 12, 31))});
        QVERIFY(pre.rows.size() > 10);
        int nonZero = 0;
        for (const QVariantList& r : pre.rows) {
            QVERIFY(r[0].toString().startsWith(QLatin1Char('4')));
            if (cents(r[1].toString()) != 0)
                ++nonZero;
            const suite::DataPacket after =
                call("GetSaldAntEnc",
                     {RemoteArg::text("01"), RemoteArg::text(u'_' + r[0].toString() + u'_'),
                      RemoteArg::text(""), d(QDate(2025, 12, 31))});
            // Queried one account at a time for the same date, each of these accounts must show a
            // balance of exactly "0,00".
            QCOMPARE(after.rows.at(0).at(1).toString(), QStringLiteral("0,00"));
        }
        QVERIFY(nonZero > 5);
    }

    void resultPostingsCarryCostCentres() {
        int checked = 0;
        for (const QVariantList& r : ledger.rows) {
            // Only postings to accounts starting with 4 are checked, and those in ENC2025 are
            // skipped.
            if (!r[2].toString().startsWith(QLatin1Char('4')) ||
                r[3].toString() == QLatin1String("ENC2025"))
                continue;
            const suite::DataPacket cc =
                call("GetCcLanc", {RemoteArg::text("01"), RemoteArg::text(r[0].toString()),
                                   RemoteArg::text(r[6].toString())});
            // Each posting must have one or two cost centre rows. The count below proves that at
            // least 200 postings were checked.
            QVERIFY(!cc.rows.isEmpty());
            QVERIFY(cc.rows.size() <= 2);
            if (++checked == 200)
                break;
        }
        QCOMPARE(checked, 200);
    }
};

QTEST_GUILESS_MAIN(TestInvariants)
#include "tst_invariants.moc"
