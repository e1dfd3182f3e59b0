/*
 * Runs a local greeting server for the form tests and fills a fresh SQLite database with their
 * fixture rows. GreetingServer listens on a thread of its own; the constructor blocks until that
 * thread has published its port, useAsAppServer then points the shared client configuration at it,
 * and the destructor stops the accept loop and joins the thread. seedDatabase opens geral.db in
 * the given folder through the shared connection and inserts companies, edit-mask pictures and a
 * small chart of accounts through one reused query.
 */
#include "screenfixture.h"
#include "../rawchannel.h"
#include "db/dbgeral.h"
#include "suite/core/config.h"
#include "suite/net/protocol.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <stdexcept>
#include <vector>

GreetingServer::GreetingServer() {
    start();
    // The port is known once the thread listens; it sets it before anything else.
    while (!ready_.load())
        QThread::yieldCurrentThread();
}

// Raising stop_ lets run() leave its accept loop within one 50 ms poll; wait() then joins the
// thread, so the thread and the channels it kept are gone before the object is.
GreetingServer::~GreetingServer() {
    stop_ = true;
    wait();
}

// Copies the current configuration and changes only the connection fields: loopback host, this
// server's port, no Unix socket, no token and a 10 000 ms timeout. Every other field keeps its
// current value.
void GreetingServer::useAsAppServer() const {
    suite::Config c = suite::config();
    c.host = QStringLiteral("127.0.0.1");
    c.port = port();
    c.unixSocket.clear();
    c.token.clear();
    c.timeoutMs = 10000;
    suite::setConfig(c);
}

// Port 0 lets the system pick a free port. port_ is stored before ready_ is raised, so the
// constructor's spin never reads an unset port.
void GreetingServer::run() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    port_ = server.serverPort();
    ready_ = true;
    std::vector<std::unique_ptr<suite::proto::FrameChannel>> open;
    while (!stop_.load()) {
        // Short waits keep the loop checking stop_, so shutdown never waits on a blocked accept.
        if (!server.waitForNewConnection(50))
            continue;
        const std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
        auto ch = std::make_unique<suite::proto::FrameChannel>(suite::proto::kMaxRequestFrame);
        QByteArray hello;
        // A connection that cannot be attached, or that sends no frame within 5 s, is skipped
        // without a welcome. The content of that first frame is not checked.
        if (!attachSocket(*ch, *s) || ch->read(hello, 5000) != suite::proto::IoStatus::Ok)
            continue;
        // Each accepted client is counted and answered with one welcome frame. Its channel is then
        // kept in open until run returns instead of being destroyed at the end of this iteration.
        ++greetings_;
        ch->write(suite::proto::encodeWelcome(), 5000);
        open.push_back(std::move(ch));
    }
}

namespace {
// Prepares sql, binds values positionally in list order and throws std::runtime_error with the
// driver's message if execution fails, so a bad fixture row stops seeding at once. The same
// QSqlQuery is re-prepared on every call.
void exec(QSqlQuery& q, const QString& sql, const QVariantList& values = {}) {
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
}
} // namespace

void seedDatabase(const QString& dir) {
    // Connects the shared database object to geral.db inside dir; the tests later reach the same
    // connection through dtbGeral().
    db::dtmDBGeral::connectTo(dir + QStringLiteral("/geral.db"));
    QSqlDatabase d = db::dtmDBGeral::dtbGeral();
    QSqlQuery q(d);
    const QString emp =
        QStringLiteral("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA, NMRAZSOCEMPR) VALUES (?, ?, ?)");
    exec(q, emp, {QStringLiteral("01"), QStringLiteral("Empresa Um"), QStringLiteral("Um S/A")});
    exec(q, emp,
         {QStringLiteral("02"), QStringLiteral("Empresa Dois"), QStringLiteral("Dois Ltda")});
    const QString pict =
        QStringLiteral("INSERT INTO PICTURE (IDTIPOPICT, DSPICTURE) VALUES (?, ?)");
    // Two pictures, of type 0 and type 2; the form tests expect the type-2 mask on the account
    // code field.
    exec(q, pict, {0, QStringLiteral("9.9.99.999")});
    exec(q, pict, {2, QStringLiteral("9.9.99.999;0;_")});
    const QString conta = QStringLiteral(
        "INSERT INTO CONTCTBL (CDCONTCTBL, NMCONTCTBL, CDNVCONTCTBL, IDTIPOCONT, CDCONTANTE,"
        " IDNATCONT, DTATUALIZ) VALUES (?, ?, ?, ?, ?, ?, '2025-01-01')");
    // A null string variant: the root account 4 is stored with no parent code.
    const QVariant none{QMetaType(QMetaType::QString)};
    exec(q, conta,
         {QStringLiteral("4"), QStringLiteral("Resultado"), 1, QStringLiteral("S"), none,
          QStringLiteral("4")});
    exec(q, conta,
         {QStringLiteral("41"), QStringLiteral("Receitas"), 2, QStringLiteral("S"),
          QStringLiteral("4"), QStringLiteral("4")});
    exec(q, conta,
         {QStringLiteral("4101"), QStringLiteral("Vendas"), 3, QStringLiteral("S"),
          QStringLiteral("41"), QStringLiteral("4")});
    // The two leaf accounts are inserted with 4101002 before 4101001. The picker test expects
    // 4101001 first, so it proves the form sorts by code rather than by insert order.
    exec(q, conta,
         {QStringLiteral("4101002"), QStringLiteral("Serviços"), 4, QStringLiteral("A"),
          QStringLiteral("4101"), QStringLiteral("4")});
    exec(q, conta,
         {QStringLiteral("4101001"), QStringLiteral("Mercadorias"), 4, QStringLiteral("A"),
          QStringLiteral("4101"), QStringLiteral("4")});
}
