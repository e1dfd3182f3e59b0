/*
 * Client-side wrappers for the remote module's methods. Each fetch builds its arguments in the
 * order remotemethods.cpp declares and passes them to load, which looks the declaration up by
 * name, calls the server, adds the method and error code to a failure's detail, checks the result
 * and loads the packet into the declared dataset. The "ahead" variants send the same argument
 * lists through sendAhead, using the same static builders as the direct calls, so a call queued
 * ahead matches the one made later. Only load counts calls; ahead sends and snapshot calls are not
 * counted.
 */
#include "server.h"
#include "remotemethods.h"
#include "suite/core/messages.h"
#include "suite/core/utils.h"

using suite::RemoteArg;

// args is taken by non-const reference because the server may write back by-reference values,
// which GetSaldAntEnc reads after this returns. calls_ is raised before the call, so a failing
// call is counted too.
void GerArqPrevServer::load(const char* name, QList<RemoteArg>& args) {
    const remote::MethodDecl& decl = remote::method(name);
    const QString method = QString::fromLatin1(decl.name);
    Q_ASSERT(args.size() == qsizetype(decl.args.size()));
    // The dataset comes from the declaration, so each method always fills the one dataset the
    // table names for it.
    suite::TClientDataSet& target = *ds_.byName(QString::fromLatin1(decl.dataset));
    ++calls_;
    suite::RemoteResult result = server_.call(method, args);
    // On failure the detail gains a prefix such as "Método GetLancCont, código 3: <server text>",
    // or the prefix alone when the server sent no text.
    if (!result.ok()) {
        // Which call failed is for whoever looks into it, beside the text.
        const QString where =
            QStringLiteral("Método %1, código %2").arg(method).arg(static_cast<int>(result.error));
        result.detail =
            result.detail.isEmpty() ? where : where + QStringLiteral(": ") + result.detail;
    }
    // Per the class comment, a failed result stops the run here, so SetData only sees an ok
    // result's packet.
    const suite::DataPacket packet = suite::CheckResultServ(result, true, 0);
    // A packet whose columns do not fit the dataset raises EDataSetError; it is reported with
    // AbortReason::Server, and the detail names the method and the exception text.
    try {
        target.SetData(packet);
    } catch (const suite::EDataSetError& e) {
        // A packet that does not fit the dataset is the server's fault.
        suite::MensErro(QStringLiteral("O servidor de aplicação enviou dados diferentes dos "
                                       "esperados. Verifique se ele e este programa são da "
                                       "mesma versão."),
                        true, suite::AbortReason::Server,
                        QStringLiteral("Método %1: %2").arg(method, QString::fromUtf8(e.what())));
    }
}

// UnknownMethod means a server that knows only the module's methods; returning false lets the run
// go on without a snapshot, while any other error goes through CheckResultServ.
bool GerArqPrevServer::beginReadSnapshot() {
    const suite::RemoteResult r = server_.beginReadSnapshot();
    if (r.error == suite::RemoteError::UnknownMethod)
        return false;
    suite::CheckResultServ(r, true, 0);
    return true;
}

void GerArqPrevServer::getsaldmens(const QString& company, const QDate& start, const QDate& end) {
    QList<RemoteArg> a{RemoteArg::text(company), RemoteArg::date(start), RemoteArg::date(end)};
    load("getsaldmens", a);
}

void GerArqPrevServer::GetLancCont(const QString& company, const QDate& start, const QDate& end) {
    QList<RemoteArg> a{RemoteArg::text(company), RemoteArg::date(start), RemoteArg::date(end)};
    load("GetLancCont", a);
}

void GerArqPrevServer::GetIdContrib(const QString& company, const QDate& start, const QDate& end) {
    QList<RemoteArg> a{RemoteArg::text(company), RemoteArg::date(start), RemoteArg::date(end)};
    load("GetIdContrib", a);
}

void GerArqPrevServer::GetDadosCont(const QString& company) {
    QList<RemoteArg> a{RemoteArg::text(company)};
    load("GetDadosCont", a);
}

void GerArqPrevServer::GetDadosTecEmpr(const QString& company) {
    QList<RemoteArg> a{RemoteArg::text(company)};
    load("GetDadosTecEmpr", a);
}

void GerArqPrevServer::GetPlanContas() {
    QList<RemoteArg> a;
    load("GetPlanContas", a);
}

void GerArqPrevServer::GetCentrCust() {
    QList<RemoteArg> a;
    load("GetCentrCust", a);
}

// The account travels wrapped in underscores ("1.01" becomes "_1.01_"), the second selection is
// empty, and the day is sent as a plain number rather than a date.
QList<RemoteArg> GerArqPrevServer::saldAntEncContaArgs(const QString& company,
                                                       const QString& account, double dayNumber) {
    return {RemoteArg::text(company), RemoteArg::text(u'_' + account + u'_'),
            RemoteArg::text(QString()), RemoteArg::real(dayNumber)};
}

QList<RemoteArg> GerArqPrevServer::creddebArgs(const QString& company, const QDate& first,
                                               const QDate& last, Movement movement,
                                               const QString& account) {
    QList<RemoteArg> a{RemoteArg::text(company),   RemoteArg::date(first),
                       RemoteArg::date(last),      RemoteArg::text(QString()),
                       RemoteArg::text(QString()), RemoteArg::text(account)};
    // Both flags start empty and only the chosen one is set: Debits writes "T" at index 4 and
    // leaves index 3 empty, and Credits does the reverse.
    const int flag = movement == Movement::Debits ? remote::kDebitsFlag : remote::kCreditsFlag;
    a[flag] = RemoteArg::text(QString::fromLatin1(remote::kFlagOn));
    return a;
}

QList<RemoteArg> GerArqPrevServer::ccLancArgs(const QString& company, const QString& entry,
                                              const QString& sequence) {
    return {RemoteArg::text(company), RemoteArg::text(entry), RemoteArg::text(sequence)};
}

// Uses the same builder as aheadSaldAntEncConta, so a call sent ahead and this call carry
// identical arguments.
void GerArqPrevServer::GetSaldAntEncConta(const QString& company, const QString& account,
                                          double dayNumber) {
    QList<RemoteArg> a = saldAntEncContaArgs(company, account, dayNumber);
    load("GetSaldAntEnc", a);
}

void GerArqPrevServer::getcreddeb(const QString& company, const QDate& first, const QDate& last,
                                  Movement movement, const QString& account) {
    QList<RemoteArg> a = creddebArgs(company, first, last, movement, account);
    load("getcreddeb", a);
}

void GerArqPrevServer::GetCcLanc(const QString& company, const QString& entry,
                                 const QString& sequence) {
    QList<RemoteArg> a = ccLancArgs(company, entry, sequence);
    load("GetCcLanc", a);
}

// The method name here must match the spelling used by load for the same call. The result is
// sendAhead's own, and nothing is counted in calls_.
bool GerArqPrevServer::aheadSaldAntEncConta(const QString& company, const QString& account,
                                            double dayNumber) {
    return server_.sendAhead(QStringLiteral("GetSaldAntEnc"),
                             saldAntEncContaArgs(company, account, dayNumber));
}

bool GerArqPrevServer::aheadCreddeb(const QString& company, const QDate& first, const QDate& last,
                                    Movement movement, const QString& account) {
    return server_.sendAhead(QStringLiteral("getcreddeb"),
                             creddebArgs(company, first, last, movement, account));
}

bool GerArqPrevServer::aheadCcLanc(const QString& company, const QString& entry,
                                   const QString& sequence) {
    return server_.sendAhead(QStringLiteral("GetCcLanc"), ccLancArgs(company, entry, sequence));
}

// sel1 and sel2 go as by-reference texts and are overwritten with whatever the server hands back.
void GerArqPrevServer::GetSaldAntEnc(const QString& company, QString& sel1, QString& sel2,
                                     const QDate& end) {
    QList<RemoteArg> a{RemoteArg::text(company), RemoteArg::textRef(sel1), RemoteArg::textRef(sel2),
                       RemoteArg::date(end)};
    load("GetSaldAntEnc", a);
    // The by-reference texts come back in the arguments (the server updates
    // them in place).
    if (a.size() > 2) {
        // Positions 1 and 2 are the two TextByRef arguments declared for GetSaldAntEnc.
        sel1 = a[1].value.toString();
        sel2 = a[2].value.toString();
    }
}
