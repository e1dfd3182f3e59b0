/*
 * Runs the module's remote methods over one QSqlDatabase. call() answers the session calls itself
 * (read snapshot begin and end, cadastro, bases) and sends every other method through attempt(),
 * which builds detail::Methods on first use, passes rows through CountingSink to the caller's sink
 * and enters the snapshot when snapshots are on. On an owned connection a Database error is
 * retried once on a reopened connection, but only outside a run and only when no rows have reached
 * the sink. snapshot_ and methods_ hold work on db_, so they are reset before the connection is
 * closed or opened again.
 */
#include "server/localserver.h"
#include "db/bases.h"
#include "db/dbgeral.h"
#include "db/sqlrun.h"
#include "interfaces/remotemethods.h"
#include "server/cadastrocalls.h"
#include "server/methods.h"
#include "server/readsnapshot.h"
#include "suite/core/utils.h"
#include <exception>
#include <memory>

namespace server {

using suite::RemoteArg;
using suite::RemoteError;
using suite::RemoteResult;

// Counts each take() so that call() knows whether part of the reply already left. attempt() sets
// target before each call and installs this sink only when sink_ is not null.
class LocalServer::CountingSink final : public RowSink {
public:
    RowSink* target = nullptr;
    qint64 taken = 0;
    void take(const QList<suite::FieldDef>& fields, suite::RowSet& rows) override {
        ++taken;
        target->take(fields, rows);
    }
    qsizetype partBytes() const override { return target->partBytes(); }
};

// Borrowed connection: owned_ stays empty, so the destructor leaves it open and call() never
// reopens it; snapshots start off.
LocalServer::LocalServer(const QSqlDatabase& db)
    : db_(db), counting_(std::make_unique<CountingSink>()) {
    db::applyMigrations(db_);
}

LocalServer::LocalServer(const QString& url, const QString& connectionName)
    : db_(db::open(url, connectionName)), owned_(connectionName), url_(url),
      counting_(std::make_unique<CountingSink>()), snapshots_(true) {
    // A constructor that throws runs no destructor, so the named connection is closed and removed
    // here before the exception goes on.
    try {
        db::applyMigrations(db_);
    } catch (...) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(owned_);
        throw;
    }
}

// Snapshot and statements go before the connection. db_ is emptied before removeDatabase so no
// handle of this object still refers to the named connection.
LocalServer::~LocalServer() {
    snapshot_.reset();
    methods_.reset();
    if (!owned_.isEmpty()) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(owned_);
    }
}

// The snapshot object is made on demand. A failed pin becomes a Database failure with the driver's
// message.
RemoteResult LocalServer::beginReadSnapshot() {
    if (!snapshot_)
        snapshot_ = std::make_unique<ReadSnapshot>(db_);
    QString error;
    if (!snapshot_->pin(error))
        return RemoteResult::failure(
            RemoteError::Database,
            QStringLiteral("não foi possível abrir uma leitura consistente do banco: %1")
                .arg(error));
    return {};
}

void LocalServer::endReadSnapshot() noexcept {
    if (snapshot_)
        snapshot_->unpin();
}

// True while the snapshot is pinned; this is what blocks a retry and the cadastro calls.
bool LocalServer::inRun() const {
    return snapshot_ && snapshot_->pinned();
}

RemoteResult LocalServer::call(const QString& method, QList<RemoteArg>& args) {
    const remote::MethodDecl* decl = remote::find(method);
    // A remote import needs the socket server (SocketServer answers its
    // steps); here its steps are unknown methods, as with session calls off.
    if (decl && decl->session != remote::Session::None && sessionCalls_ &&
        !remote::isImportStep(decl->session))
        return sessionCall(*decl, method, args);
    // A connection the database dropped (a restart, an idle cut) fails its
    // call with a database error: outside a run, and when nothing of the
    // reply has gone out yet, the call is made once more on a new one.
    counting_->taken = 0;
    RemoteResult r = attempt(decl, method, args);
    // Retried only when all hold: a Database error, an owned connection, no run's read open, no
    // rows sent and a successful reopen. If the reopen fails, the first error is returned.
    if (r.error == RemoteError::Database && !owned_.isEmpty() && !inRun() &&
        counting_->taken == 0 && reopen())
        r = attempt(decl, method, args);
    return r;
}

RemoteResult LocalServer::sessionCall(const remote::MethodDecl& decl, const QString& method,
                                      const QList<RemoteArg>& args) {
    switch (decl.session) {
    case remote::Session::GetCadastro:
    case remote::Session::SetCadastro:
        // Its own transaction: whatever this connection read last is let go,
        // never a run's read.
        if (inRun())
            return RemoteResult::failure(
                RemoteError::BadArguments,
                QStringLiteral("%1: não durante uma geração nesta conexão").arg(method));
        endSnapshot();
        return cadastroCall(db_, decl, args);
    case remote::Session::CreateBase:
        return createBase(decl, args);
    default:
        break;
    }
    // From here every session call takes no arguments.
    if (!args.isEmpty())
        return RemoteResult::failure(RemoteError::BadArguments,
                                     QStringLiteral("%1: não leva argumentos").arg(method));
    switch (decl.session) {
    case remote::Session::EndRead:
        endReadSnapshot();
        return {};
    case remote::Session::ListBases:
        return listBases(decl);
    default:
        // Any other session call begins the run's read.
        return beginReadSnapshot();
    }
}

RemoteResult LocalServer::createBase(const remote::MethodDecl& decl, const QList<RemoteArg>& args) {
    if (args.size() != 1 || args[0].kind != RemoteArg::Kind::Text)
        return RemoteResult::failure(RemoteError::BadArguments,
                                     QStringLiteral("%1: espera o nome da base, em texto")
                                         .arg(QString::fromLatin1(decl.name)));
    // Refused when no bases are set, or when the bases hold none.
    if (!bases_ || !bases_->any())
        return RemoteResult::failure(
            RemoteError::BadArguments,
            QStringLiteral("Este servidor não guarda bases: o administrador configura banco/bases "
                           "(ou --bases) no servidor."));
    try {
        // db::DatabaseError is caught first and reported as Database; any other std::exception,
        // such as from plainName or create, becomes BadArguments.
        const QString name = db::Bases::plainName(args[0].value.toString());
        bases_->create(name);
        RemoteResult r;
        r.packet.fields = remote::packetFields(decl.fields);
        r.packet.rows.append(QVariantList{name});
        return r;
    } catch (const db::DatabaseError& e) {
        return RemoteResult::failure(RemoteError::Database, QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        // A name that is not plain, a base that exists.
        return RemoteResult::failure(RemoteError::BadArguments, QString::fromUtf8(e.what()));
    }
}

RemoteResult LocalServer::listBases(const remote::MethodDecl& decl) {
    RemoteResult r;
    r.packet.fields = remote::packetFields(decl.fields);
    try {
        // Without bases_, a single summary with an empty name stands for this connection's
        // database as the default base.
        const QList<db::Bases::Summary> all =
            bases_ ? bases_->list()
                   : QList<db::Bases::Summary>{{QString(), db::Bases::companiesIn(db_)}};
        const auto day = [](const QDate& d) { return suite::dayText(d); };
        for (const db::Bases::Summary& b : all) {
            // A base with no companies still gets one row, with empty texts and 0.0 postings, so
            // it is listed.
            if (b.companies.isEmpty())
                r.packet.rows.append(
                    QVariantList{b.name, QString(), QString(), QString(), QString(), 0.0});
            for (const db::Bases::Company& c : b.companies)
                r.packet.rows.append(QVariantList{b.name, c.code, c.name, day(c.first), day(c.last),
                                                  double(c.postings)});
        }
    } catch (const std::exception& e) {
        return RemoteResult::failure(
            RemoteError::Database,
            QStringLiteral("ListBases: %1").arg(QString::fromUtf8(e.what())));
    }
    return r;
}

RemoteResult LocalServer::attempt(const remote::MethodDecl* decl, const QString& method,
                                  QList<RemoteArg>& args) {
    try {
        // Made on first use, and made again after reopen() resets it, so the prepared statements
        // always belong to the current db_.
        if (!methods_)
            methods_ = std::make_unique<detail::Methods>(db_);
        counting_->target = sink_;
        methods_->setSink(sink_ ? counting_.get() : nullptr);
        // A snapshot that ended under a run fails every later call of that run, before anything is
        // read.
        if (snapshot_ && snapshot_->expired())
            return RemoteResult::failure(
                RemoteError::Database,
                QStringLiteral("%1: a leitura consistente desta geração foi encerrada (conexão "
                               "ociosa ou erro do banco); gere o arquivo novamente.")
                    .arg(method));
        // Each call enters the snapshot, so consecutive calls read the same data until it is
        // ended.
        if (snapshots_) {
            if (!snapshot_)
                snapshot_ = std::make_unique<ReadSnapshot>(db_);
            snapshot_->enter();
        }
        RemoteResult r;
        r.packet = methods_->run(decl, method, args);
        // By-reference text arguments are copied to byRef in argument order.
        for (const RemoteArg& a : args)
            if (a.byRef && a.kind == RemoteArg::Kind::Text)
                r.byRef.append(a.value.toString());
        return r;
    } catch (const detail::MethodError& e) {
        // A database error may have ended the transaction underneath.
        if (e.code == RemoteError::Database)
            endSnapshot();
        return RemoteResult::failure(e.code, e.message);
    } catch (const std::exception& e) {
        endSnapshot();
        return RemoteResult::failure(
            RemoteError::Internal,
            QStringLiteral("%1: %2").arg(method, QString::fromUtf8(e.what())));
    } catch (...) {
        endSnapshot();
        return RemoteResult::failure(RemoteError::Internal,
                                     QStringLiteral("%1: erro interno").arg(method));
    }
}

// Reopens under the same connection name, owned_, from url_. Snapshot and statements are dropped
// first, since they belong to the old connection; an exception from db::open gives false.
bool LocalServer::reopen() {
    snapshot_.reset();
    methods_.reset();
    db_.close();
    db_ = QSqlDatabase();
    try {
        db_ = db::open(url_, owned_);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void LocalServer::setRowSink(RowSink* sink) {
    sink_ = sink;
}

// Turning snapshots off ends any snapshot held, so later calls read the latest data.
void LocalServer::setSnapshots(bool on) {
    if (!on)
        endSnapshot();
    snapshots_ = on;
}

// Held is wider than inRun(): a snapshot can be held between calls without a run having pinned it.
bool LocalServer::inSnapshot() const {
    return snapshot_ && snapshot_->held();
}

void LocalServer::endSnapshot() {
    if (snapshot_)
        snapshot_->end();
}

} // namespace server
