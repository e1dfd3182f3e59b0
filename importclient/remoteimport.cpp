/*
 * Runs an import on the application server. It checks and deduplicates the local files, opens an
 * import with kBeginImport and sends each file in parts with kImportPart while hashing it. It then
 * runs the import with kRunImport while server events fill an ImportReport and feed the observer.
 * Sender handles the upload and notices files that change while they are read. Listener turns
 * event rows into report entries, using Row to read cells by field name. The failed function maps
 * a server error to a result status. Once the server has given a handle, a stop during the upload
 * sends kCancelImport, except when the connection was lost.
 */
#include "importclient/remoteimport.h"
#include "interfaces/importwire.h"
#include "suite/core/utils.h"
#include "suite/net/netconnection.h"
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <optional>

namespace importclient {

using suite::RemoteArg;
using suite::RemoteError;
using suite::RemoteResult;
using Status = RemoteImportResult::Status;

namespace {

// Suffix for messages that tell the user the database was left as it was.
const QString kNothingChanged = QStringLiteral("nada foi alterado no banco.");

// Builds a result that has a status and message but an empty report.
RemoteImportResult ended(Status status, const QString& message) {
    RemoteImportResult r;
    r.status = status;
    r.message = message;
    return r;
}

// A failed step as the caller sees it.
RemoteImportResult failed(const RemoteResult& r) {
    // UnknownMethod becomes NotOffered with a message of its own. Busy keeps the server's text.
    // Transport and BadFrame become Lost. Every other error, including NotFound and BadArguments,
    // becomes Refused with the server's message embedded.
    switch (r.error) {
    case RemoteError::UnknownMethod:
        return ended(Status::NotOffered,
                     QStringLiteral("O servidor de aplicação não oferece a importação remota "
                                    "(versão anterior do gerarqprev-server?); importe os livros "
                                    "no próprio servidor, com --banco."));
    case RemoteError::Busy:
        return ended(Status::Busy, r.message);
    case RemoteError::Transport:
    case RemoteError::BadFrame:
        return ended(Status::Lost, r.message + QLatin1Char(' ') +
                                       QStringLiteral("A importação não foi concluída: ") +
                                       kNothingChanged);
    default:
        return ended(Status::Refused,
                     QStringLiteral("O servidor recusou a importação: %1; ").arg(r.message) +
                         kNothingChanged);
    }
}

// A non-blank given name is used trimmed. Otherwise the first non-empty of USER, LOGNAME and
// USERNAME is used, or "?" when all are empty, followed by "@" and the host name. For example, an
// empty given name with USER set to op on host ws1 gives "op@ws1".
QString whoAsks(const QString& given) {
    if (!given.trimmed().isEmpty())
        return given.trimmed();
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return (user.isEmpty() ? QStringLiteral("?") : user) + u'@' + QSysInfo::machineHostName();
}

// One file to send, as the caller named it.
struct Outgoing {
    // Kept as the caller wrote it, not the canonical path, so progress and report entries show the
    // caller's names.
    QString name;
    // Size when the file was checked. Sender reads exactly this many bytes and compares the file
    // on disk against it afterwards.
    qint64 size = 0;
    // Hex SHA-256 of the bytes sent. It is set only after a whole send and is passed to
    // kRunImport.
    QString sha256; // once sent
};

// Cells of an event's row by field name.
class Row {
public:
    // Keeps a reference to the packet, so a Row must not outlive it.
    Row(const suite::DataPacket& p, qsizetype row) : p_(p), row_(row) {}
    // The column is looked up on each call. An unknown field gives a null QVariant, so text yields
    // an empty string and number yields 0.
    QVariant at(const char* field) const {
        const int c = p_.indexOf(QLatin1String(field));
        return c < 0 ? QVariant() : p_.rows.value(row_, c);
    }
    QString text(const char* field) const { return at(field).toString(); }
    qint64 number(const char* field) const { return at(field).toLongLong(); }
    QDate day(const char* field) const { return suite::fromDayText(text(field)); }

private:
    const suite::DataPacket& p_;
    qsizetype row_;
};

// What the server says while it imports, put back into a report.
class Listener {
public:
    // Keeps references to the file list, the observer and the report. In importRemote all three
    // are locals that outlive the listener.
    Listener(const QList<Outgoing>& files, const RemoteObserver& observer,
             importer::ImportReport& report)
        : files_(files), observer_(observer), report_(report) {}

    // Each row of the event is handled separately. Event names not listed here are ignored, and a
    // note row appends its DSNOTA text to the report.
    void take(const RemoteResult& e) {
        for (qsizetype i = 0; i < e.packet.rows.size(); ++i) {
            const Row row(e.packet, i);
            if (e.event == QLatin1String(remote::kEventProgress))
                progress(row);
            else if (e.event == QLatin1String(remote::kEventFinding))
                finding(row);
            else if (e.event == QLatin1String(remote::kEventBook))
                book(row);
            else if (e.event == QLatin1String(remote::kEventLoaded))
                loaded(row);
            else if (e.event == QLatin1String(remote::kEventNote))
                report_.notes.append(row.text("DSNOTA"));
        }
    }

private:
    // Maps the server's NRARQUIVO index back to the caller's name. The index is a position in the
    // list, in the order the files were announced and sent. A null, negative or out-of-range index
    // gives an empty name.
    QString fileAt(const Row& row) const {
        const QVariant v = row.at("NRARQUIVO");
        const qint64 i = v.isNull() ? -1 : v.toLongLong();
        return i >= 0 && i < files_.size() ? files_[i].name : QString();
    }

    // Without a progress observer the row is dropped entirely, since progress is not kept in the
    // report.
    void progress(const Row& row) {
        if (!observer_.progress)
            return;
        RemoteProgress p;
        const QString stage = row.text("ETAPA");
        // Any stage text other than the reconciling one, including an empty one, counts as
        // Reading.
        p.stage = stage == QLatin1String(remote::kStageReconciling)
                      ? RemoteProgress::Stage::Reconciling
                      : RemoteProgress::Stage::Reading;
        p.file = fileAt(row);
        p.book = int(row.number("NRLIVRO"));
        p.books = int(row.number("QTLIVROS"));
        p.line = row.number("NRLINHA");
        p.percent = int(row.number("PCETAPA"));
        observer_.progress(p);
    }

    void finding(const Row& row) {
        importer::Finding f;
        // Only "E" makes an error; any other value, including an empty one, makes a warning.
        f.severity = row.text("IDGRAVIDADE") == QLatin1String("E")
                         ? importer::Finding::Severity::Error
                         : importer::Finding::Severity::Warning;
        f.place = {fileAt(row), row.number("NRLINHA"), int(row.number("NRCAMPO"))};
        f.text = row.text("DSOCORRENCIA");
        // The finding is appended to the report before the observer sees it, so it is recorded
        // even when no finding observer is set.
        report_.findings.append(f);
        if (observer_.finding)
            observer_.finding(f);
    }

    void book(const Row& row) {
        importer::BookRead b;
        b.file = fileAt(row);
        b.encoding = row.text("NMCODIFICACAO");
        b.version = row.text("NRLEIAUTE");
        b.kind = row.text("IDESCRITURACAO");
        b.cnpj = row.text("NRCNPJ");
        b.start = row.day("DTINI");
        b.end = row.day("DTFIN");
        b.counts.accounts = int(row.number("QTCONTAS"));
        b.counts.costCentres = int(row.number("QTCENTCUST"));
        b.counts.histories = int(row.number("QTHISTORICOS"));
        b.counts.months = int(row.number("QTMESES"));
        b.counts.entries = row.number("QTLANC");
        b.counts.postings = row.number("QTPARTIDAS");
        b.lines = row.number("QTLINHAS");
        report_.books.append(b);
    }

    void loaded(const Row& row) {
        importer::LoadedBook b;
        b.file = fileAt(row);
        b.start = row.day("DTINI");
        b.end = row.day("DTFIN");
        b.kind = row.text("IDESCRITURACAO");
        b.version = row.text("NRLEIAUTE");
        b.finality = int(row.number("IDFINALIDADE"));
        b.accounts = int(row.number("QTCONTAS"));
        b.costCentres = int(row.number("QTCENTCUST"));
        b.months = int(row.number("QTMESES"));
        b.entries = row.number("QTLANC");
        b.postings = row.number("QTPARTIDAS");
        b.balancesChecked = int(row.number("QTSALDOS"));
        b.resultsChecked = int(row.number("QTRESULTADOS"));
        report_.loaded.append(b);
    }

    const QList<Outgoing>& files_;
    const RemoteObserver& observer_;
    importer::ImportReport& report_;
};

// An empty or unrecognised outcome text counts as Refused.
importer::ImportOutcome outcomeOf(const QString& text) {
    if (text == QLatin1String(remote::kOutcomeImported))
        return importer::ImportOutcome::Imported;
    if (text == QLatin1String(remote::kOutcomeSimulated))
        return importer::ImportOutcome::Simulated;
    if (text == QLatin1String(remote::kOutcomeDatabase))
        return importer::ImportOutcome::DatabaseError;
    if (text == QLatin1String(remote::kOutcomeCancelled))
        return importer::ImportOutcome::Cancelled;
    return importer::ImportOutcome::Refused;
}

// Sends one file in parts, hashing it on the way; empty when it went whole,
// else why not (the file changed, or what the server answered).
class Sender {
public:
    // totalBytes covers all the files. sent_ accumulates across every send call on this Sender, so
    // the progress bytes count over the whole upload.
    Sender(suite::RemoteServer& server, qint64 handle, const RemoteObserver& observer,
           qint64 totalBytes)
        : server_(server), handle_(handle), observer_(observer), total_(totalBytes) {}

    // Returns nullopt after a whole send and sets file.sha256. Otherwise it returns the result
    // that stops the import. Cancellation is checked before each part.
    std::optional<RemoteImportResult> send(int index, int count, Outgoing& file) {
        QFile in(file.name);
        if (!in.open(QIODevice::ReadOnly))
            return changed(file,
                           QStringLiteral("deixou de poder ser lido (%1)").arg(in.errorString()));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 offset = 0;
        for (;;) {
            if (observer_.cancelled && observer_.cancelled())
                return ended(Status::Cancelled,
                             QStringLiteral("Importação interrompida: ") + kNothingChanged);
            // want is the smaller of the part limit and the bytes still expected. When want is 0,
            // reading one byte probes for growth. For example, a 10-byte file read in one part
            // sends 10 bytes, then reads nothing on the probe and stops. A byte found on the probe
            // means the file grew.
            const qint64 want = std::min<qint64>(remote::kMaxImportPart, file.size - offset);
            const QByteArray bytes = in.read(std::max<qint64>(want, 1));
            if (want == 0) {
                if (!bytes.isEmpty())
                    return changed(file, QStringLiteral("cresceu"));
                break;
            }
            // A short read means the file lost bytes since it was checked.
            if (bytes.size() < want)
                return changed(file, QStringLiteral("encolheu"));
            hash.addData(bytes);
            QList<RemoteArg> args{RemoteArg::integer(handle_), RemoteArg::integer(index),
                                  RemoteArg::integer(offset), RemoteArg::bytes(bytes)};
            // Each part carries the handle, the file's index and its offset, so the server can
            // place it.
            if (const RemoteResult r = server_.call(QString::fromLatin1(remote::kImportPart), args);
                !r.ok())
                return failed(r);
            offset += bytes.size();
            sent_ += bytes.size();
            if (observer_.progress) {
                RemoteProgress p;
                p.stage = RemoteProgress::Stage::Sending;
                p.file = file.name;
                p.book = index + 1;
                p.books = count;
                // Percent of this file, computed in qint64 before the cast. For example, offset
                // 150 of 300 bytes gives 50.
                p.percent = file.size > 0 ? int(100 * offset / file.size) : 100;
                p.bytes = sent_;
                p.totalBytes = total_;
                observer_.progress(p);
            }
        }
        // Renamed, removed or rewritten while it was read.
        const QFileInfo now(file.name);
        // Checks the file on disk again after reading, to catch a file that was removed or resized
        // behind the open handle.
        if (!now.exists())
            return changed(file, QStringLiteral("deixou de existir"));
        if (now.size() != file.size)
            return changed(file, now.size() > file.size ? QStringLiteral("cresceu")
                                                        : QStringLiteral("encolheu"));
        // The hash is stored only after every check has passed.
        file.sha256 = QString::fromLatin1(hash.result().toHex());
        return std::nullopt;
    }

private:
    // A file that changed makes the whole import Refused.
    static RemoteImportResult changed(const Outgoing& file, const QString& how) {
        return ended(Status::Refused,
                     QStringLiteral("O arquivo %1 %2 enquanto era enviado ao servidor; nada foi "
                                    "importado. Envie-o de novo quando ele estiver completo.")
                         .arg(file.name, how));
    }

    suite::RemoteServer& server_;
    qint64 handle_;
    const RemoteObserver& observer_;
    qint64 total_;
    qint64 sent_ = 0;
};

} // namespace

// Returns early with Refused on any bad file and with the failed mapping on any server error.
// Returns Done when the server ran the import, whatever report.outcome it gave, and Cancelled when
// the server reports the run as cancelled.
RemoteImportResult importRemote(suite::TNetConnection& connection, const QStringList& files,
                                const RemoteImportOptions& options,
                                const RemoteObserver& observer) {
    // Each file once, as the local import reads a file named twice once.
    QList<Outgoing> out;
    // Holds canonical paths, so the same file reached under two names is sent once, under the
    // first name given. The readability and size checks still run for every name listed, including
    // repeats.
    QStringList seen;
    qint64 total = 0;
    for (const QString& name : files) {
        const QFileInfo fi(name);
        if (!fi.isFile() || !fi.isReadable())
            return ended(
                Status::Refused,
                QStringLiteral("Arquivo não encontrado ou sem permissão de leitura: %1").arg(name));
        // Each file is limited to kMaxImportBook bytes on its own.
        if (fi.size() > remote::kMaxImportBook)
            return ended(Status::Refused,
                         QStringLiteral("O arquivo %1 tem %2 bytes, mais que os %3 de um livro "
                                        "numa importação remota; importe-o no próprio servidor, "
                                        "com --banco.")
                             .arg(name)
                             .arg(fi.size())
                             .arg(remote::kMaxImportBook));
        const QString canonical = fi.canonicalFilePath();
        if (seen.contains(canonical))
            continue;
        seen.append(canonical);
        out.append({name, fi.size(), {}});
        total += fi.size();
    }
    // Reached only when the list of names is empty, since every accepted name adds at least its
    // first occurrence.
    if (out.isEmpty())
        return ended(Status::Refused, QStringLiteral("Nenhum arquivo a importar."));

    suite::RemoteServer& server = connection.AppServer();
    // The arguments are the company, 1 or 0 for simulate and who asks, then one name and size pair
    // per file. For example, two files give seven arguments.
    QList<RemoteArg> begin{RemoteArg::text(options.company),
                           RemoteArg::integer(options.simulate ? 1 : 0),
                           RemoteArg::text(whoAsks(options.who))};
    for (const Outgoing& f : out)
        begin << RemoteArg::text(f.name) << RemoteArg::integer(f.size);
    const RemoteResult begun = server.call(QString::fromLatin1(remote::kBeginImport), begin);
    if (!begun.ok())
        return failed(begun);
    // The import's handle is the first cell of the first row.
    if (begun.packet.rows.isEmpty())
        return ended(Status::Lost, QStringLiteral("O servidor não deu um número à importação."));
    const qint64 handle = begun.packet.rows.value(0, 0).toLongLong();
    // The reply to the cancel call is not examined.
    const auto cancel = [&] {
        QList<RemoteArg> args{RemoteArg::integer(handle)};
        server.call(QString::fromLatin1(remote::kCancelImport), args);
    };

    Sender sender(server, handle, observer, total);
    // Files are sent in list order, so the index i is the NRARQUIVO that later events use.
    for (qsizetype i = 0; i < out.size(); ++i)
        if (auto stopped = sender.send(int(i), int(out.size()), out[i])) {
            // A server that refused a part has dropped the import already.
            if (stopped->status != Status::Lost)
                cancel();
            return *stopped;
        }

    // The listener writes into result.report while events arrive during the run.
    RemoteImportResult result;
    Listener listener(out, observer, result.report);
    // The run's arguments are the handle followed by one hash per file, in the order the files
    // were sent.
    QList<RemoteArg> run{RemoteArg::integer(handle)};
    for (const Outgoing& f : out)
        run << RemoteArg::text(f.sha256);
    suite::TNetConnection::Events events;
    events.onEvent = [&](const RemoteResult& e) { listener.take(e); };
    // The observer's cancel test, together with the cancel method and the handle, is handed to
    // callWithEvents for stopping during the run.
    events.stop = observer.cancelled;
    events.stopMethod = QString::fromLatin1(remote::kCancelImport);
    events.stopArgs = {RemoteArg::integer(handle)};
    const RemoteResult ran =
        connection.callWithEvents(QString::fromLatin1(remote::kRunImport), run, events);
    if (!ran.ok()) {
        // A failed run keeps the findings and books that were reported before the failure.
        RemoteImportResult r = failed(ran);
        r.report = result.report;
        return r;
    }
    // The final answer is read from the first row. A missing column gives an empty text, which
    // means a Refused outcome, and 0 renumbered.
    const Row row(ran.packet, 0);
    result.report.outcome = outcomeOf(row.text("RESULTADO"));
    result.report.renumbered = row.number("QTRENUMERADOS");
    result.report.databaseError = row.text("DSERROBANCO");
    // Only a Cancelled outcome changes the status. Refused, DatabaseError and the other outcomes
    // are Done, with the outcome in the report.
    if (result.report.outcome == importer::ImportOutcome::Cancelled) {
        result.status = Status::Cancelled;
        result.message = QStringLiteral("Importação interrompida: ") + kNothingChanged;
        return result;
    }
    result.status = Status::Done;
    return result;
}

} // namespace importclient
