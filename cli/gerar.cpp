/*
 * Runs the gerar command: it validates the command line, picks a server, and drives
 * gen::GerArqPrevRun, which reads every form value from CliRunHost and reports through it.
 * CliRunHost stands in for the screen. It maps each Control to an option's value and turns failed
 * checks and cancellations into suite::EAbort. It draws a progress bar on err only when err is a
 * terminal and --silencioso is absent. CliPresenter redirects the suite's message boxes to err for
 * the whole run. The server is, in order of preference, the injected one, a LocalServer over
 * --banco, or a network connection. Aborts map to exit statuses through exitFor, and any other
 * exception becomes ExitServer.
 */
#include "cli/gerar.h"
#include "cli/checks.h"
#include "cli/options.h"
#include "cli/serverconnection.h"
#include "cli/stopsignals.h"
#include "db/bases.h"
#include "db/dbgeral.h"
#include "generator/destination.h"
#include "generator/run.h"
#include "screen/catalogue.h"
#include "server/localserver.h"
#include "suite/core/messages.h"
#include "suite/core/presenter.h"
#include "suite/core/utils.h"
#include "suite/net/netconnection.h"
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <memory>
#include <optional>
#include <unistd.h>

namespace cli {
namespace {

using gen::Control;

// The options that take a value, handed to parse together with kFlags.
const QStringList kValued = {"--saida",         "--empresa",       "--inicio",     "--fim",
                             "--apuracao",      "--centralizacao", "--finalidade", "--contas",
                             "--cpf",           "--cei",           "--nit",        "--suframa",
                             "--cargo",         "--contab-inicio", "--contab-fim", "--info-inicio",
                             "--info-fim",      "--servidor",      "--token",      "--banco",
                             "--token-arquivo", "--base"};
const QStringList kFlags = {"--substituir", "--silencioso"};

// The form's dates go into the file as the date edit's text value: the
// digits ddmmyyyy, or empty.
QString dateValue(const QString& s) {
    const auto d = parseDate(s);
    // A date such as 31/12/2025, as the usage writes it, becomes 31122025; an unparsable or absent
    // date gives an empty string.
    return d ? d->toString(QStringLiteral("ddMMyyyy")) : QString();
}

// Messages boxes of the run (server failures among them) go to err.
class CliPresenter final : public suite::Presenter {
public:
    // Installs itself as the suite's presenter and puts the previous one back when destroyed, so
    // instances must nest like scopes. Copying is deleted so the restore happens once.
    explicit CliPresenter(QTextStream& err) : err_(err) { previous_ = suite::setPresenter(this); }
    ~CliPresenter() override { suite::setPresenter(previous_); }
    CliPresenter(const CliPresenter&) = delete;
    CliPresenter& operator=(const CliPresenter&) = delete;
    int message(const QString& text, suite::MsgType type, int buttons, QWidget* parent) override {
        return detailedMessage(text, QString(), type, buttons, parent);
    }
    int detailedMessage(const QString& text, const QString& detail, suite::MsgType, int buttons,
                        QWidget*) override {
        err_ << "erro: " << text << "\n";
        if (!detail.isEmpty())
            err_ << "  detalhe: " << detail << "\n";
        err_.flush();
        // Every message goes to err. The reply is OK when OK is among the buttons and No
        // otherwise, so a yes/no question is declined.
        return (buttons & suite::mbOK) ? suite::mrOK : suite::mrNo;
    }
    // No choice can be made at the command line, so pickers and save dialogs report that nothing
    // was chosen.
    int pickOne(const suite::PickList&, QWidget*) override { return -1; }
    bool pickMany(const suite::PickList&, QList<int>&, QWidget*) override { return false; }
    bool saveFile(const SaveRequest&, QString&, QWidget*) override { return false; }

private:
    QTextStream& err_;
    suite::Presenter* previous_ = nullptr;
};

class CliRunHost final : public gen::RunHost {
public:
    CliRunHost(const Options& o, QTextStream& out, QTextStream& err, bool terminal)
        : o_(o), out_(out), err_(err), terminal_(terminal),
          silent_(o.flags.contains(QStringLiteral("--silencioso"))),
          messages_(gerArqPrevCatalogue()) {
        // The company code is brought to two characters with suite::Ajusta, as cadastro does, so
        // both commands look up the same code.
        company_ = suite::Ajusta(o.value("--empresa"), 2);
        const QString contas = o.value("--contas");
        // An empty --contas or "T" selects all result accounts. Anything else, such as "COD;COD",
        // is kept as the selection text.
        all_ = contas.isEmpty() || contas == QLatin1String("T");
        selection_ = all_ ? QString() : contas;
    }

    std::function<bool(const QString&)> companyExists; // unset: not checked here
    // Counters the run updates through the pointers unitCounters hands out.
    int saldMens = 0, lancCont = 0, saldAntEnc = 0;
    // Set by ask when it refuses to overwrite without --substituir.
    bool declined = false;

    // A control with no case here, or one that falls through the switch, gives an empty text.
    QString text(Control c) const override {
        switch (c) {
        case Control::ArqDest:
            return o_.value("--saida");
        case Control::CdEmpresa:
            return company_;
        case Control::DataIni:
            return dateValue(o_.value("--inicio"));
        case Control::DataFin:
            return dateValue(o_.value("--fim"));
        case Control::DataApu:
            return dateValue(o_.value("--apuracao"));
        case Control::IniPerInfo:
            return dateValue(o_.value("--info-inicio"));
        case Control::FinPerInfo:
            return dateValue(o_.value("--info-fim"));
        case Control::IniPerCont:
            return dateValue(o_.value("--contab-inicio"));
        case Control::FinPerCont:
            return dateValue(o_.value("--contab-fim"));
        case Control::Cpf:
            return cpfDigits(o_.value("--cpf"));
        case Control::Cei:
            return o_.value("--cei");
        case Control::Nit:
            return o_.value("--nit");
        case Control::Suframa:
            return o_.value("--suframa");
        case Control::CargoInfo:
            return o_.value("--cargo");
        }
        return {};
    }
    // Only the seven date controls are parsed; every other control has no date.
    std::optional<QDate> date(Control c) const override {
        switch (c) {
        case Control::DataIni:
            return parseDate(o_.value("--inicio"));
        case Control::DataFin:
            return parseDate(o_.value("--fim"));
        case Control::DataApu:
            return parseDate(o_.value("--apuracao"));
        case Control::IniPerInfo:
            return parseDate(o_.value("--info-inicio"));
        case Control::FinPerInfo:
            return parseDate(o_.value("--info-fim"));
        case Control::IniPerCont:
            return parseDate(o_.value("--contab-inicio"));
        case Control::FinPerCont:
            return parseDate(o_.value("--contab-fim"));
        default:
            return std::nullopt;
        }
    }
    int centralisationIndex() const override {
        static const QStringList codes = {"0", "1", "2"};
        // The code's position in the list, so "2" gives 2. runGerar has already refused other
        // codes and filled in the defaults, so -1 does not come from its options.
        return static_cast<int>(codes.indexOf(o_.value("--centralizacao")));
    }
    int purposeIndex() const override {
        static const QStringList codes = {"61", "62", "90"};
        return static_cast<int>(codes.indexOf(o_.value("--finalidade")));
    }
    bool allResultAccounts() const override { return all_; }
    QString resultSelection() const override { return selection_; }
    void setResultSelection(const QString& s) override { selection_ = s; }

    // The destination as the screen checks it, without changing the current
    // directory.
    void checkDestination() override {
        // EnterFolder::No keeps the current directory. A non-empty result is a message key for the
        // refusal, which fails the run as a check.
        const QString key = gen::destinationRefusal(o_.value("--saida"), gen::EnterFolder::No);
        if (!key.isEmpty())
            fail(Control::ArqDest, msg(key), suite::AbortReason::Check);
    }
    void checkCompany() override {
        // An empty code fails first. Existence is tested only when companyExists was set;
        // otherwise an unknown company surfaces at the server's first fetch.
        if (suite::EmptyString(company_))
            fail(Control::CdEmpresa, msg("Emp_Cad"), suite::AbortReason::Check);
        if (companyExists && !companyExists(company_))
            fail(Control::CdEmpresa, msg("Emp_NCad"), suite::AbortReason::Check);
    }

    QString msg(const QString& key) const override { return messages_.Msg(key); }
    QString msg(const char* key) const { return messages_.Msg(QString::fromLatin1(key)); }
    [[noreturn]] void fail(Control, const QString& text, suite::AbortReason reason,
                           const QString& detail = {}) override {
        // The progress line is ended first so the error starts on its own line. Then EAbort with
        // the given reason is thrown, which runGerar maps to an exit status.
        endBar();
        err_ << "erro: " << text << "\n";
        if (!detail.isEmpty())
            err_ << "  detalhe: " << detail << "\n";
        err_.flush();
        throw suite::EAbort(reason);
    }
    int ask(const QString& key) override {
        // With --substituir every question is answered Yes. Otherwise the refusal is printed with
        // a hint, declined is recorded, and No is returned.
        if (o_.flags.contains(QStringLiteral("--substituir")))
            return suite::mrYes;
        endBar();
        err_ << "erro: " << msg(key) << " (use --substituir)\n";
        declined = true;
        return suite::mrNo;
    }
    void warn(const QString& text) override {
        endBar();
        err_ << "aviso: " << text << "\n";
        err_.flush();
    }
    // The summary printed after the run gives the path and the lines.
    void inform(const QString& text, const QString& = {}) override {
        endBar();
        // --silencioso suppresses these informational lines entirely.
        if (!silent_)
            out_ << text << "\n";
    }
    void showProgress(bool visible) override {
        if (!visible)
            endBar();
    }
    void setStatus(const QString& text) override {
        status_ = text;
        if (silent_)
            return;
        // On a terminal the status appears inside the bar, so it is printed as its own line only
        // when err is not a terminal.
        if (!terminal_)
            out_ << text << "\n";
    }
    void setProgress(int position) override {
        position_ = position;
        drawBar();
    }
    void repaint() override { drawBar(); }
    void busy(bool) override {}
    // Polls the StopSignals that runGerar keeps alive for the duration of execute.
    bool cancelRequested() override { return StopSignals::requested(); }
    [[noreturn]] void cancelled(const QString& text) override {
        endBar();
        err_ << "gerarqprev: " << text << "\n";
        err_.flush();
        // Throws Cancelled, which exitFor maps to ExitCancelled (5).
        throw suite::EAbort(suite::AbortReason::Cancelled);
    }
    // Hands out pointers to this host's three fields, so the run's counts land here.
    UnitCounters unitCounters() override { return {&saldMens, &lancCont, &saldAntEnc}; }

private:
    void drawBar() {
        if (silent_ || !terminal_)
            return;
        const int width = 30;
        // Integer arithmetic: at half of kProgressMax, 15 '#' and 15 spaces are drawn. "\r"
        // returns to the start of the line and "\x1b[K" clears what a longer previous status left
        // behind.
        const int filled = position_ * width / gen::kProgressMax;
        err_ << "\r[" << QString(filled, u'#') << QString(width - filled, u' ') << "] "
             << QString::number(position_).rightJustified(3) << '/' << gen::kProgressMax << ' '
             << status_.left(60) << "\x1b[K";
        err_.flush();
        barShown_ = true;
    }
    void endBar() {
        // Ends the line only when a bar was drawn, so output without a bar gets no blank lines.
        if (barShown_) {
            err_ << "\n";
            err_.flush();
            barShown_ = false;
        }
    }

    const Options& o_;
    QTextStream& out_;
    QTextStream& err_;
    bool terminal_;
    bool silent_;
    suite::TMessages messages_;
    QString company_;
    bool all_ = true;
    QString selection_;
    QString status_;
    int position_ = 0;
    bool barShown_ = false;
};

// A reason without a case here falls to ExitCheck.
int exitFor(suite::AbortReason r) {
    switch (r) {
    case suite::AbortReason::Check:
        return ExitCheck;
    case suite::AbortReason::Cancelled:
        return ExitCancelled;
    case suite::AbortReason::Server:
        return ExitServer;
    case suite::AbortReason::File:
        return ExitFile;
    }
    return ExitCheck;
}

void printSummary(const gen::RunOutcome& r, QTextStream& out) {
    // The path, then "linhas: N", then one indented line per record type with its count.
    out << r.path << "\n";
    out << "linhas: " << r.lines << "\n";
    for (const auto& [type, n] : r.linesPerType)
        out << "  " << type << " " << n << "\n";
}

} // namespace

int runGerar(const QStringList& args, QTextStream& out, QTextStream& err,
             const Injected& injected) {
    Options o;
    if (!parse(args, kValued, kFlags, o, err))
        return ExitUsage;
    // Each of the five required options, when missing, prints the full usage and exits with
    // ExitUsage.
    for (const char* required : {"--saida", "--empresa", "--inicio", "--fim", "--apuracao"})
        if (!o.has(required)) {
            err << "gerarqprev: falta " << required << "\n" << usage();
            return ExitUsage;
        }
    if (o.has("--centralizacao") &&
        !QStringList{"0", "1", "2"}.contains(o.value("--centralizacao"))) {
        err << "gerarqprev: --centralizacao deve ser 0, 1 ou 2\n";
        return ExitUsage;
    }
    if (o.has("--finalidade") && !QStringList{"61", "62", "90"}.contains(o.value("--finalidade"))) {
        err << "gerarqprev: --finalidade deve ser 61, 62 ou 90\n";
        return ExitUsage;
    }
    // Three pairs exclude each other: --token and --token-arquivo, --banco and --servidor, and
    // --banco and --base.
    if (o.has("--token") && o.has("--token-arquivo")) {
        err << "gerarqprev: use --token-arquivo ou --token, não ambos\n";
        return ExitUsage;
    }
    if (o.has("--banco") && o.has("--servidor")) {
        err << "gerarqprev: use --banco ou --servidor, não ambos\n";
        return ExitUsage;
    }
    if (o.has("--banco") && o.has("--base")) {
        err << "gerarqprev: use --banco ou --base, não ambos\n";
        return ExitUsage;
    }
    // A bad base name is refused before anything is opened.
    if (o.has("--base")) {
        try {
            // The given name is replaced by plainName's result, and a name plainName refuses
            // throws, which becomes a usage error.
            o.values.insert(QStringLiteral("--base"), db::Bases::plainName(o.value("--base")));
        } catch (const std::exception& e) {
            err << "erro: " << QString::fromUtf8(e.what()) << "\n";
            return ExitUsage;
        }
    }
    // Option values are checked against the catalogue's messages before any connection is made; a
    // refusal is ExitCheck, not ExitUsage.
    if (const QString why = refusedValue(o.values, suite::TMessages(gerArqPrevCatalogue()));
        !why.isEmpty()) {
        err << "erro: " << why << "\n";
        return ExitCheck;
    }
    // Without a choice the command line asks for everything to be written.
    if (!o.has("--centralizacao"))
        o.values.insert(QStringLiteral("--centralizacao"), QStringLiteral("2"));
    if (!o.has("--finalidade"))
        o.values.insert(QStringLiteral("--finalidade"), QStringLiteral("90"));

    CliPresenter presenter(err);
    // An injected terminal flag wins. With an injected server and no such flag, no bar is drawn
    // whatever err is.
    const bool terminal = injected.terminal || (!injected.server && isatty(2) == 1);
    CliRunHost host(o, out, err, terminal);
    GerArqPrevDatasets datasets;

    // Declared before whatever holds a copy of the connection, so it is
    // removed only after the last copy is gone.
    const QString dbConnection = QStringLiteral("gerarqprev-cli");
    // Removes the named connection on every return path, but only once it was actually opened.
    struct DbGuard {
        QString name;
        bool open = false;
        ~DbGuard() {
            if (open)
                QSqlDatabase::removeDatabase(name);
        }
    } dbGuard{dbConnection};
    // db, net and local are declared after dbGuard, so they are destroyed before it and the
    // connection has no live copy when it is removed.
    QSqlDatabase db;
    suite::RemoteServer* server = injected.server;
    std::unique_ptr<suite::TNetConnection> net;
    std::unique_ptr<server::LocalServer> local;

    try {
        // An injected existence check replaces the database lookup. Otherwise db is opened here
        // only for --banco without an injected server.
        if (injected.companyExists) {
            host.companyExists = injected.companyExists;
        } else if (!server && o.has("--banco")) {
            db = db::open(o.value("--banco"), dbConnection);
            dbGuard.open = true;
            // Captures db by reference; this holds because host and db both live until runGerar
            // returns.
            host.companyExists = [&db](const QString& code) {
                return db::companyName(db, code).has_value();
            };
        }
        if (!server && o.has("--banco")) {
            // The LocalServer works over the same db that the company check reads.
            local = std::make_unique<server::LocalServer>(db);
            // Only reads go through db: the run may read one snapshot.
            local->setSnapshots(true);
            server = local.get();
        }
        if (!server) {
            // serverConnection writes its own message, so a null result exits as a usage error.
            net = serverConnection(o, err);
            if (!net)
                return ExitUsage;
            net->SetConnected(true);
            server = &net->AppServer();
        }
        // Through a server the run's own calls are the screen's and no
        // others: an unknown company is the "not found" of its first fetch,
        // which ends the run as a failed check.
    } catch (const std::exception& e) {
        err << "erro: " << QString::fromUtf8(e.what()) << "\n";
        // A connection that was created but is not connected adds its last error as detail.
        if (net && !net->Connected()) {
            err << "  detalhe: " << net->LastError() << "\n";
            // Nobody asked for a server: the one in this process may do.
            if (!o.has("--servidor"))
                err << "Sem servidor de aplicação, --banco CAMINHO gera o arquivo direto do "
                       "banco de dados.\n";
        }
        // Any failure while setting up the server exits with ExitServer (2).
        return ExitServer;
    }

    try {
        // StopSignals lives only for this block, so cancelRequested sees signals only while the
        // run executes.
        const StopSignals stopSignals;
        gen::GerArqPrevRun run(host, datasets, *server);
        const gen::RunOutcome r = run.execute();
        // A run that returns without writing the file is reported as ExitCheck.
        if (!r.written)
            return ExitCheck;
        if (!o.flags.contains(QStringLiteral("--silencioso")))
            printSummary(r, out);
        return ExitOk;
    } catch (const suite::EAbort& e) {
        // Check, cancel, server and file aborts raised by the host or the run become their
        // matching exit statuses.
        return exitFor(e.reason());
    } catch (const std::exception& e) {
        err << "erro: " << QString::fromUtf8(e.what()) << "\n";
        return ExitServer;
    }
}

} // namespace cli
