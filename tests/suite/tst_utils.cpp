/*
 * Data-driven tests of the text, document-number and date helpers: code padding with Ajusta, CPF
 * and CNPJ validation with their digit builders, month bounds, day-number conversion, and blank
 * detection and trimming. Each *_data slot fills a table, and the slot of the same name runs once
 * per row.
 */
#include "suite/core/utils.h"
#include <QTest>

using namespace suite;

class TestUtils : public QObject {
    Q_OBJECT
private slots:
    void ajusta_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty stays empty") << ""
                                           << "";
        QTest::newRow("blanks count as empty") << "  "
                                               << "";
        QTest::newRow("one digit gets a leading zero") << "1"
                                                       << "01";
        QTest::newRow("full width unchanged") << "12"
                                              << "12";
        QTest::newRow("blanks around trimmed") << " 7 "
                                               << "07";
        QTest::newRow("longer code is not cut") << "123"
                                                << "123";
    }
    // Ajusta(code, 2) is expected to trim and then left-pad with zeros to width 2, so " 7 "
    // becomes "7" and then "07". Blanks trim to empty and stay empty, and "123" comes back whole.
    void ajusta() {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(Ajusta(code, 2), expected);
    }

    void cpf_data() {
        QTest::addColumn<QString>("cpf");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid digits") << "52998224725" << true;
        QTest::newRow("valid with mask") << "529.982.247-25" << true;
        QTest::newRow("second check digit wrong") << "52998224724" << false;
        QTest::newRow("first check digit wrong") << "52998224715" << false;
        QTest::newRow("eleven equal digits") << "11111111111" << false;
        QTest::newRow("too short") << "5299822472" << false;
        QTest::newRow("letters") << "5299822472a" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("check digit ten becomes zero") << "00000000191" << true;
    }
    void cpf() {
        QFETCH(QString, cpf);
        QFETCH(bool, valid);
        QCOMPARE(CPFOk(cpf), valid);
        // For an unmasked valid number, building the check digits from its first nine digits must
        // give the number back, e.g. "529982247" to "52998224725". Masked rows skip this because
        // their size is not 11.
        if (valid && cpf.size() == 11)
            QCOMPARE(withCpfDigits(cpf.left(9)), cpf);
    }

    void cnpj_data() {
        QTest::addColumn<QString>("cnpj");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << "11222333000181" << true;
        QTest::newRow("valid with mask") << "11.222.333/0001-81" << true;
        QTest::newRow("wrong digit") << "11222333000182" << false;
        QTest::newRow("all zeros") << "00000000000000" << false;
        QTest::newRow("first check digit zero") << "60701190000104" << true;
        QTest::newRow("weights past 9 start again at 2") << "00000000000191" << true;
    }
    void cnpj() {
        QFETCH(QString, cnpj);
        QFETCH(bool, valid);
        QCOMPARE(CNPJOk(cnpj), valid);
        // Same round trip for CNPJ from the first twelve digits, so "112223330001" must give
        // "11222333000181".
        if (valid && cnpj.size() == 14)
            QCOMPARE(withCnpjDigits(cnpj.left(12)), cnpj);
    }

    void monthBounds_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::newRow("leap February")
            << QDate(2024, 2, 10) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("common February")
            << QDate(2025, 2, 28) << QDate(2025, 2, 1) << QDate(2025, 2, 28);
        QTest::newRow("century not leap")
            << QDate(1900, 2, 3) << QDate(1900, 2, 1) << QDate(1900, 2, 28);
        QTest::newRow("400-year leap")
            << QDate(2000, 2, 3) << QDate(2000, 2, 1) << QDate(2000, 2, 29);
        QTest::newRow("December") << QDate(2025, 12, 31) << QDate(2025, 12, 1)
                                  << QDate(2025, 12, 31);
        QTest::newRow("invalid") << QDate() << QDate() << QDate();
    }
    // In the invalid row, both bounds are expected to be invalid dates as well.
    void monthBounds() {
        QFETCH(QDate, date);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QCOMPARE(PriDiaMes(date), first);
        QCOMPARE(UltimoDiaMes(date), last);
    }

    void dayNumbers() {
        // Day numbers count from 30 December 1899 as day 0, so 31 December is 1 and 1 January 1900
        // is 2.
        QCOMPARE(DateToDayNumber(QDate(1899, 12, 30)), 0.0);
        QCOMPARE(DateToDayNumber(QDate(1900, 1, 1)), 2.0);
        // The last day of February 2025, as sent for a March balance row.
        QCOMPARE(DateToDayNumber(QDate(2025, 2, 28)), 45716.0);
        QCOMPARE(DayNumberToDate(45716.0), QDate(2025, 2, 28));
        // The fraction of a day is dropped: 45716.75 still maps to 28 February 2025.
        QCOMPARE(DayNumberToDate(45716.75), QDate(2025, 2, 28));
        // A number far outside the date range gives an invalid QDate.
        QVERIFY(!DayNumberToDate(1e300).isValid());
    }

    void emptyAndTrim() {
        QVERIFY(EmptyString(""));
        // Tabs count as blank, as spaces do.
        QVERIFY(EmptyString(" \t"));
        QVERIFY(!EmptyString(" a"));
        // Only the outer blanks go; the space inside the file name stays.
        QCOMPARE(AllTrim("  /tmp/a b.txt "), QString("/tmp/a b.txt"));
    }
};

QTEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"
