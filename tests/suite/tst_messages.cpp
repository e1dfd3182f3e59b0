/*
 * Tests message catalogue lookup, dialog-style messages, aborting error reports and the loading of
 * client settings from an ini file and the environment. Each slot runs between init, which
 * installs a fresh Recorder as the presenter, and cleanup, which removes it. Messages are captured
 * instead of shown, and no slot sees another slot's answers. The settings tests point
 * GERARQPREV_CONFIG at a temporary file, load, and unset the variables straight away. A failed
 * QCOMPARE returns from the slot and would otherwise leave them set for later loads.
 */
#include "suite/core/config.h"
#include "suite/core/messages.h"
#include "suite/core/utils.h"
#include <QTemporaryDir>
#include <QTest>

using namespace suite;

namespace {
// Records what was shown and answers with a fixed button.
class Recorder final : public Presenter {
public:
    // Texts and types in the order message was called. Tests read them by index with value, so an
    // empty list gives a default instead of failing on access.
    QStringList shown;
    QList<MsgType> types;
    // Button returned by every message call. Tests set it before the call under test, e.g. mrNo to
    // check that ShowMsg passes the answer through unchanged.
    int answer = mrOK;
    int message(const QString& text, MsgType type, int, QWidget*) override {
        shown << text;
        types << type;
        return answer;
    }
    // Selection and save dialogs always answer as cancelled: -1 and false.
    int pickOne(const PickList&, QWidget*) override { return -1; }
    bool pickMany(const PickList&, QList<int>&, QWidget*) override { return false; }
    bool saveFile(const SaveRequest&, QString&, QWidget*) override { return false; }
};
} // namespace

class TestMessages : public QObject {
    Q_OBJECT
    Recorder rec;
private slots:
    void init() {
        // Reassigning drops what the previous slot recorded and puts answer back to mrOK.
        rec = Recorder();
        setPresenter(&rec);
    }
    // Clears the pointer to rec, so no presenter owned by this object stays installed after the
    // slot.
    void cleanup() { setPresenter(nullptr); }

    // Entries are "key|text", and the text after the first bar is kept whole. A missing key comes
    // back unchanged, and of two entries with one key, Msg returns the first.
    void catalogueLookup() {
        TMessages m({"Emp_Cad|Empresa deve ser informada.", "Texto|com | barra",
                     "Emp_Cad|segunda entrada"});
        QCOMPARE(m.Msg("Emp_Cad"), QString("Empresa deve ser informada."));
        QCOMPARE(m.Msg("Texto"), QString("com | barra")); // only the first bar splits
        QCOMPARE(m.Msg("Nada"), QString("Nada"));
    }

    void showMsgReturnsButton() {
        TMessages m({"Arq_exist|Arquivo já existente. Deseja substituí-lo?"});
        rec.answer = mrNo;
        QCOMPARE(m.ShowMsg("Arq_exist", MsgType::Warning, mbYes | mbNo), int(mrNo));
        QCOMPARE(rec.shown.value(0), QString("Arquivo já existente. Deseja substituí-lo?"));
        QCOMPARE(rec.types.value(0), MsgType::Warning);
    }

    void mensErroNeverReturns() {
        bool after = false;
        try {
            // MensErro is expected to show the text as an error and then throw EAbort with reason
            // Check. after stays false only if control leaves by the exception.
            MensErro("CPF Inválido", true);
            after = true;
        } catch (const EAbort& e) {
            QCOMPARE(e.reason(), AbortReason::Check);
        }
        QVERIFY(!after);
        QCOMPARE(rec.shown, QStringList{"CPF Inválido"});
        QCOMPARE(rec.types.value(0), MsgType::Error);
    }

    void checkResultServ() {
        RemoteResult ok;
        ok.packet.fields = {{"A", FieldType::String, 2}};
        // A successful result hands back its packet, here with one field, and shows nothing.
        QCOMPARE(CheckResultServ(ok, true, 0).fields.size(), 1);
        QVERIFY(rec.shown.isEmpty());
        const auto bad =
            RemoteResult::failure(RemoteError::Transport, "Servidor 127.0.0.1:21150 inacessível.");
        // A failed result shows its error text as it is and throws EAbort with reason Server.
        // Reaching QFAIL means it returned instead.
        try {
            CheckResultServ(bad, true, 0);
            QFAIL("CheckResultServ returned on a failed result");
        } catch (const EAbort& e) {
            QCOMPARE(e.reason(), AbortReason::Server);
        }
        QCOMPARE(rec.shown, QStringList{"Servidor 127.0.0.1:21150 inacessível."});
    }

    void configFromFileAndEnvironment() {
        QTemporaryDir dir;
        const QString ini = dir.filePath("g.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[servidor]\nhost=10.0.0.9\nporta=4000\n[banco]\nurl=/tmp/x.db\n");
        f.close();
        qputenv("GERARQPREV_CONFIG", ini.toUtf8());
        qputenv("GERARQPREV_PORT", "4100");
        // Both variables are set before load and removed right after it, before any comparison
        // that could leave the slot early.
        const Config c = Config::load();
        qunsetenv("GERARQPREV_CONFIG");
        qunsetenv("GERARQPREV_PORT");
        QCOMPARE(c.host, QString("10.0.0.9"));
        QCOMPARE(c.port, 4100); // the environment wins over the file
        QCOMPARE(c.database, QString("/tmp/x.db"));
        const Config d = Config::load();
        QCOMPARE(d.port, 21150);
        QCOMPARE(d.host, QString("127.0.0.1"));
    }

    // An entry present but empty (or unreadable) in the file falls back to
    // the default; above all an empty host must not mean every interface.
    void emptyEntriesMeanTheDefault_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("timeoutMs");
        // Whether the administrator named a host: the installed server
        // listens on TCP only then (gerarqprev-server --tcp auto).
        QTest::addColumn<bool>("hostSet");
        QTest::newRow("empty host")
            << QByteArray("[servidor]\nhost=\n") << "127.0.0.1" << 21150 << 30000 << false;
        QTest::newRow("blank host")
            << QByteArray("[servidor]\nhost=   \n") << "127.0.0.1" << 21150 << 30000 << false;
        QTest::newRow("empty port and timeout") << QByteArray("[servidor]\nporta=\ntimeout_ms=\n")
                                                << "127.0.0.1" << 21150 << 30000 << false;
        QTest::newRow("port out of range")
            << QByteArray("[servidor]\nporta=70000\n") << "127.0.0.1" << 21150 << 30000 << false;
        QTest::newRow("loopback named")
            << QByteArray("[servidor]\nhost=127.0.0.1\n") << "127.0.0.1" << 21150 << 30000 << true;
        QTest::newRow("values given") << QByteArray("[servidor]\nhost=10.1.2.3\nporta=4000\n"
                                                    "timeout_ms=500\n")
                                      << "10.1.2.3" << 4000 << 500 << true;
    }
    void emptyEntriesMeanTheDefault() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(int, timeoutMs);
        QTemporaryDir dir;
        QFile f(dir.filePath("g.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
        f.close();
        qputenv("GERARQPREV_CONFIG", f.fileName().toUtf8());
        const Config c = Config::load();
        qunsetenv("GERARQPREV_CONFIG");
        QCOMPARE(c.host, host);
        QCOMPARE(c.port, port);
        QCOMPARE(c.timeoutMs, timeoutMs);
        QFETCH(bool, hostSet);
        QCOMPARE(c.hostSet, hostSet);
        // Whatever the file says, a host from GERARQPREV_HOST counts as named, so hostSet must be
        // true in every row.
        qputenv("GERARQPREV_HOST", "10.9.9.9");
        qputenv("GERARQPREV_CONFIG", f.fileName().toUtf8());
        const Config e = Config::load();
        qunsetenv("GERARQPREV_CONFIG");
        qunsetenv("GERARQPREV_HOST");
        QVERIFY(e.hostSet);
    }
};

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
