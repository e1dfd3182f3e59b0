/*
 * Runs the four steps of a remote import for one connection. begin checks the arguments, takes the
 * base's lock and opens a spool; part appends each chunk to it; run checks the hashes and runs
 * importBooks through a second LocalServer on the same database, sending progress and findings
 * through a Teller; cancel drops the import. One Current holds the handle, company, who,
 * simulation flag and spool. drop() releases the lock and then destroys the spool, so a refusal, a
 * failure or a finished run leaves neither files nor a held base. Teller puts sends from run()'s
 * thread and the KeepAlive thread under one mutex, and after one failed send it stays lost, which
 * the cancelled callback reads to stop the import.
 */
#include "server/importsteps.h"
#include "importer/importbooks.h"
#include "interfaces/importwire.h"
#include "server/importevents.h"
#include "server/importlocks.h"
#include "server/importspool.h"
#include "server/localserver.h"
#include "suite/core/utils.h"
#include <QElapsedTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace server {

using suite::RemoteArg;
using suite::RemoteError;
using suite::RemoteResult;

namespace {

// Handles are unique across the server's connections, so one connection
// cannot name another's import by chance.
std::atomic<qint64> lastHandle{0};

// Reading progress goes out this often at most (and at each new stage).
constexpr int kProgressEveryMs = 200;

// Every refusal of badly shaped or out-of-place arguments in these steps goes out as BadArguments
// with the given message.
RemoteResult refused(const QString& message) {
    return RemoteResult::failure(RemoteError::BadArguments, message);
}

// No bounds check here: each caller tests args.size() before asking about index i.
bool isInteger(const QList<RemoteArg>& args, qsizetype i) {
    return args[i].kind == RemoteArg::Kind::Integer;
}
bool isText(const QList<RemoteArg>& args, qsizetype i) {
    return args[i].kind == RemoteArg::Kind::Text;
}

// What a run tells the client, from the import's thread and from the
// keep-alive; the last progress is told again when nothing else went out
// for a while, and a client that cannot be told stops the import.
class Teller {
public:
    // since_ starts at construction, so a throttled progress in the first 200 ms is only kept, not
    // sent.
    explicit Teller(ImportLink& link) : link_(link) { since_.start(); }

    // Findings and final events are sent unless the link was already lost. After one failed send
    // every later call returns at once, so the client is not written to again. Any send restarts
    // the timer that throttling and the keep-alive measure.
    void tell(const RemoteResult& event) {
        const std::lock_guard lock(mutex_);
        if (lost_)
            return;
        lost_ = !link_.send(event);
        since_.restart();
    }
    // last_ is updated even when the send is skipped, so the keep-alive repeats the newest state.
    // With now false, a progress 150 ms after the last send is only stored; one at 210 ms goes
    // out.
    void progress(const RemoteResult& event, bool now) {
        const std::lock_guard lock(mutex_);
        last_ = event;
        if (lost_ || (!now && since_.elapsed() < kProgressEveryMs))
            return;
        lost_ = !link_.send(event);
        since_.restart();
    }
    // Sends only after some progress was reported (last_.event non-empty) and nothing at all went
    // out for kImportKeepAliveMs.
    void keepAlive() {
        const std::lock_guard lock(mutex_);
        if (lost_ || last_.event.isEmpty() || since_.elapsed() < remote::kImportKeepAliveMs)
            return;
        lost_ = !link_.send(last_);
        since_.restart();
    }
    // Read under the lock because the keep-alive thread may set lost_ at the same moment.
    bool lost() {
        const std::lock_guard lock(mutex_);
        return lost_;
    }

private:
    ImportLink& link_;
    std::mutex mutex_;
    RemoteResult last_;
    QElapsedTimer since_;
    bool lost_ = false;
};

// Tells the last progress again while the import works on something that
// reports none (a book's aggregates, the reconciliation, the commit).
class KeepAlive {
public:
    // The thread wakes every 250 ms, or when notified, and lets go of mutex_ while it calls
    // teller.keepAlive, so the destructor can set done_ even while a send is under way.
    explicit KeepAlive(Teller& teller)
        : thread_([this, &teller] {
              std::unique_lock lock(mutex_);
              while (!done_) {
                  // Plain wait_for with no predicate: a timeout and an early wakeup both lead to a
                  // keepAlive call, which checks the elapsed time itself, so an extra wakeup sends
                  // nothing.
                  cv_.wait_for(lock, std::chrono::milliseconds(250));
                  lock.unlock();
                  teller.keepAlive();
                  lock.lock();
              }
          }) {}
    // done_ is set under the lock and the thread is then woken. join waits for any keepAlive still
    // running, so the Teller must outlive this object; in run() it does, since teller is declared
    // before alive.
    ~KeepAlive() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_; // last: starts once the rest is ready
};

} // namespace

// The single import under way on the connection. part, run and cancel must name its handle.
struct ImportSteps::Current {
    qint64 handle = 0;
    QString company, who;
    bool simulate = false;
    ImportSpool spool;
};

ImportSteps::ImportSteps(LocalServer& methods, ImportSettings settings)
    : methods_(methods), settings_(std::move(settings)) {}

ImportSteps::~ImportSteps() {
    drop();
}

// The lock is let go by this import's handle before the Current, and with it the spool's files, is
// destroyed. With nothing under way it does nothing, so it can be called at any step.
void ImportSteps::drop() {
    if (!current_)
        return;
    settings_.locks->release(settings_.baseKey, current_->handle);
    current_.reset(); // the spool's files with it
}

RemoteResult ImportSteps::call(const remote::MethodDecl& step, const QList<RemoteArg>& args,
                               ImportLink& link) {
    switch (step.session) {
    case remote::Session::BeginImport:
        return begin(args);
    case remote::Session::ImportPart:
        return part(args);
    case remote::Session::RunImport:
        return run(args, link);
    // A malformed cancel, or one with a handle that does not match, is ignored and still answered
    // with an empty result.
    case remote::Session::CancelImport:
        // Also for an import already over: the client may not know yet.
        if (args.size() == 1 && isInteger(args, 0) && current_ &&
            current_->handle == args[0].value.toLongLong())
            drop();
        return {};
    default:
        return RemoteResult::failure(RemoteError::UnknownMethod, QStringLiteral("?"));
    }
}

RemoteResult ImportSteps::begin(const QList<RemoteArg>& args) {
    // A connection that begins again has given up its earlier import.
    drop();
    // The layout is company, simulation, who, then a name and a size for each file. At least one
    // file is needed, and the arguments after the first three must come in pairs: 7 arguments mean
    // two files, while 6 are refused.
    if (args.size() < 5 || (args.size() - 3) % 2 != 0 || !isText(args, 0) || !isInteger(args, 1) ||
        !isText(args, 2))
        return refused(QStringLiteral("%1 espera empresa, simulação, quem e, para cada arquivo, "
                                      "nome e tamanho")
                           .arg(QLatin1String(remote::kBeginImport)));
    const QString company = args[0].value.toString().trimmed();
    // After trimming, the company code must have one or two characters; Ajusta below makes it two.
    // The message shows at most 10 characters of a bad code.
    if (company.isEmpty() || company.size() > 2)
        return refused(QStringLiteral("código de empresa inválido: \"%1\"").arg(company.left(10)));
    const qint64 simulate = args[1].value.toLongLong();
    if (simulate != 0 && simulate != 1)
        return refused(QStringLiteral("simulação deve ser 0 ou 1"));
    QList<ImportSpool::File> files;
    for (qsizetype i = 3; i < args.size(); i += 2) {
        if (!isText(args, i) || !isInteger(args, i + 1) || args[i].value.toString().isEmpty())
            return refused(QStringLiteral("cada arquivo leva um nome e um tamanho"));
        const ImportSpool::File f{args[i].value.toString(), args[i + 1].value.toLongLong()};
        if (f.size < 0)
            return refused(QStringLiteral("tamanho negativo de %1").arg(f.name));
        // maxBook bounds each file on its own, not the sum of the import's files.
        if (f.size > settings_.maxBook)
            return refused(QStringLiteral("%1 tem %2 bytes, mais que os %3 bytes que este servidor "
                                          "aceita por livro numa importação remota")
                               .arg(f.name)
                               .arg(f.size)
                               .arg(settings_.maxBook));
        files.append(f);
    }
    // who is cut to 100 characters and becomes "?" when empty, because it names the holder in
    // another connection's Busy message.
    QString who = args[2].value.toString().trimmed().left(100);
    if (who.isEmpty())
        who = QStringLiteral("?");
    auto next = std::make_unique<Current>();
    // The handle is taken before the lock. The pre-increment makes the first handle 1, so it is
    // never 0.
    next->handle = ++lastHandle;
    next->company = suite::Ajusta(company, 2);
    next->who = who;
    next->simulate = simulate == 1;
    // take() returns the current holder when another import holds baseKey. Nothing is spooled yet,
    // so a Busy reply leaves nothing to undo.
    if (const auto holder = settings_.locks->take(settings_.baseKey, who, next->handle))
        return RemoteResult::failure(
            RemoteError::Busy,
            QStringLiteral("A base %1 está recebendo outra importação, de %2, desde %3. Tente "
                           "novamente quando ela terminar.")
                .arg(settings_.base.isEmpty() ? QStringLiteral("padrão") : settings_.base,
                     holder->who,
                     holder->since.toString(QStringLiteral("dd/MM/yyyy 'às' HH:mm:ss"))));
    QString why;
    // current_ is not set yet, so drop() would not let the lock go; it is released here by hand
    // when the folders cannot be made.
    if (!next->spool.open(settings_.spool, files, why)) {
        settings_.locks->release(settings_.baseKey, next->handle);
        return RemoteResult::failure(RemoteError::Internal, why);
    }
    // current_ is set only once both the lock and the spool have succeeded.
    current_ = std::move(next);
    RemoteResult r;
    r.packet.fields = remote::packetFields(remote::beginImportFields());
    // The reply is one row holding the handle that the later steps must send.
    r.packet.rows = QList<QVariantList>{{current_->handle}};
    return r;
}

RemoteResult ImportSteps::part(const QList<RemoteArg>& args) {
    if (args.size() != 4 || !isInteger(args, 0) || !isInteger(args, 1) || !isInteger(args, 2) ||
        args[3].kind != RemoteArg::Kind::Bytes)
        return refused(QStringLiteral("%1 espera importação, arquivo, posição e bytes")
                           .arg(QLatin1String(remote::kImportPart)));
    // A part for another handle, or with no import under way, is refused without dropping the
    // import under way.
    if (!current_ || current_->handle != args[0].value.toLongLong())
        return refused(QStringLiteral("importação %1 desconhecida nesta conexão")
                           .arg(args[0].value.toLongLong()));
    const QByteArray bytes = args[3].value.toByteArray();
    QString why;
    // An oversized part is refused before anything is written, and like a misplaced part it ends
    // the whole import.
    if (bytes.size() > remote::kMaxImportPart)
        why = QStringLiteral("parte de %1 bytes, mais que %2")
                  .arg(bytes.size())
                  .arg(remote::kMaxImportPart);
    else
        current_->spool.append(int(args[1].value.toLongLong()), args[2].value.toLongLong(), bytes,
                               why);
    // append reports only through why; an empty why means the bytes were taken.
    if (why.isEmpty())
        return {};
    // A part out of place cannot be mended: the import is over.
    drop();
    return refused(QStringLiteral("importação descartada: %1").arg(why));
}

RemoteResult ImportSteps::run(const QList<RemoteArg>& args, ImportLink& link) {
    // The handle comes first, then one hash per file; whether the number of hashes matches is left
    // to complete().
    if (args.isEmpty() || !isInteger(args, 0))
        return refused(QStringLiteral("%1 espera a importação e o SHA-256 de cada arquivo")
                           .arg(QLatin1String(remote::kRunImport)));
    if (!current_ || current_->handle != args[0].value.toLongLong())
        return refused(QStringLiteral("importação %1 desconhecida nesta conexão")
                           .arg(args[0].value.toLongLong()));
    QStringList hashes;
    for (qsizetype i = 1; i < args.size(); ++i)
        hashes.append(args[i].value.toString());
    QString why;
    // On a missing byte or a wrong hash the import is dropped, and no reading starts.
    if (!current_->spool.complete(hashes, why)) {
        drop();
        return refused(QStringLiteral("importação descartada: %1").arg(why));
    }
    QStringList names;
    for (const ImportSpool::File& f : current_->spool.files())
        names.append(f.name);
    // Paths and names are copied into events now, because drop() after the import deletes the
    // spool and current_ with it.
    const ImportEvents events(current_->spool.paths(), names);
    const qint64 handle = current_->handle;

    // The connection's own snapshot would hide the import's writes from
    // its reconciliation; the import's methods read inside its transaction.
    methods_.endSnapshot();
    importer::ImportReport report;
    Teller teller(link);
    try {
        // A LocalServer borrowing the same connection with snapshots off, so the import's own
        // reads see its uncommitted writes inside its transaction.
        LocalServer inside(methods_.database());
        inside.setSnapshots(false);
        bool stop = false;
        importer::ImportObserver observer;
        observer.progress = [&](const importer::ImportProgress& p) {
            // Every stage other than Records and Encoding goes out at once; those two frequent
            // kinds are throttled to one send per 200 ms.
            const bool now = p.stage != importer::ImportProgress::Stage::Records &&
                             p.stage != importer::ImportProgress::Stage::Encoding;
            teller.progress(events.progress(p), now);
        };
        observer.finding = [&](const importer::Finding& f) { teller.tell(events.finding(f)); };
        // Asked every few thousand lines and once before the commit: a look
        // at the socket costs no wait.
        observer.cancelled = [&] {
            // stop latches: once a stop was asked, the link is not consulted again and every later
            // check returns true. A lost teller also stops the import.
            stop = stop || link.stopAsked(handle);
            return stop || teller.lost();
        };
        // alive is destroyed at the end of the try block, before the final events below, so only
        // tell() writes after the import ends.
        const KeepAlive alive(teller);
        report = importer::importBooks(methods_.database(), inside, current_->spool.paths(),
                                       {current_->company, current_->simulate}, observer);
    } catch (const std::exception& e) {
        report.outcome = importer::ImportOutcome::DatabaseError;
        report.databaseError = QString::fromUtf8(e.what());
    }
    // Files and lock go before the final events are sent, so a slow or vanished client does not
    // keep the base held.
    drop();
    for (const RemoteResult& e : events.rest(report))
        teller.tell(e);
    // The last event is the reply to the run call itself.
    return events.outcome(report);
}

} // namespace server
