/*
 * Asks the configured application server which bases it serves, lets the user pick one or have the
 * server create a new one, and makes the pick the base everything works in. offered() calls the
 * server's list-bases session method and folds its rows into one entry per base. choose() builds
 * on offered() and on the base remembered in the per-user settings. use() writes the pick into the
 * shared configuration, points the shared database module at it and stores it under the settings
 * key that remembered() and choose() read back.
 */
#include "shell/basechoice.h"
#include "db/bases.h"
#include "db/dbgeral.h"
#include "suite/core/config.h"
#include "suite/core/presenter.h"
#include "suite/net/netconnection.h"
#include <QSettings>

namespace basechoice {
namespace {

// A new settings object on each call, all on the same per-user INI file, so a value written by
// use() is what a later remembered() reads.
QSettings userSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("gerarqprev"),
                     QStringLiteral("suite-shell"));
}

const QString kKey = QStringLiteral("base/escolhida");

// A new, empty base made by the server under the name the user types: a
// new client whose chart conflicts with the others' gets one from the
// workstation, its books then imported into it.
std::optional<QString> makeBase(QWidget* parent) {
    QString typed;
    if (!suite::presenter().askText(
            {QStringLiteral("Nova base de dados"),
             QStringLiteral("Nome da nova base (letras, algarismos, - e _; até 40):"), QString()},
            typed, parent))
        return std::nullopt;
    // An empty base name stands for the server's default base; the session call is sent there.
    suite::TNetConnection net(QStringLiteral("KLT40500.rdmGerArqPrev"));
    net.SetBase(QString());
    QList<suite::RemoteArg> args{suite::RemoteArg::text(typed)};
    const suite::RemoteResult r =
        net.AppServer().call(QString::fromLatin1(suite::kCreateBase), args);
    // Success needs exactly one row; its first value is the name the server gave the base, and
    // that value, not the typed text, is returned.
    if (!r.ok() || r.packet.rows.size() != 1) {
        // UnknownMethod means the server serves only the module's methods, so the user gets a
        // fixed explanation instead of the server's message.
        suite::presenter().message(
            QStringLiteral("A base %1 não foi criada: %2")
                .arg(typed, r.error == suite::RemoteError::UnknownMethod
                                ? QStringLiteral("o servidor não cria bases a partir de uma "
                                                 "estação.")
                                : r.message),
            suite::MsgType::Warning, suite::mbOK, parent);
        return std::nullopt;
    }
    return r.packet.rows.value(0, 0).toString();
}

} // namespace

Offered offered() {
    Offered out;
    suite::TNetConnection net(QStringLiteral("KLT40500.rdmGerArqPrev"));
    net.SetBase(QString());
    // The list-bases call takes no arguments.
    QList<suite::RemoteArg> none;
    const suite::RemoteResult r =
        net.AppServer().call(QString::fromLatin1(suite::kListBases), none);
    // Any failure leaves both lists empty, which choose() treats as nothing to pick.
    if (!r.ok())
        return out; // a server of the module's methods alone: its one base
    const int base = r.packet.indexOf(QStringLiteral("NMBASE"));
    const int code = r.packet.indexOf(QStringLiteral("CDEMPRESA"));
    const int name = r.packet.indexOf(QStringLiteral("NMEMPRESA"));
    for (qsizetype i = 0; i < r.packet.rows.size(); ++i) {
        const QString b = r.packet.rows.value(i, base).toString();
        // Rows come one per company; consecutive rows of the same NMBASE merge into one entry.
        // Rows (A,1,X), (A,2,Y), (B,empty,empty) give names [A, B] and companies ["1 X; 2 Y", ""].
        // A base that recurs after another gets a second entry.
        if (out.names.isEmpty() || out.names.back() != b) {
            out.names << b;
            out.companies << QString();
        }
        const QString c = r.packet.rows.value(i, code).toString();
        // A row without a company code adds nothing, so a base with no companies keeps an empty
        // line.
        if (!c.isEmpty())
            out.companies.back() +=
                (out.companies.back().isEmpty() ? QString() : QStringLiteral("; ")) + c + u' ' +
                r.packet.rows.value(i, name).toString();
    }
    return out;
}

std::optional<QString> choose(QWidget* parent, bool ask) {
    const Offered o = offered();
    // Asked from the menu, a new base may be made where only one is offered.
    if (o.names.isEmpty() || (o.names.size() < 2 && !ask))
        return std::nullopt;
    const QString kept = remembered();
    // The contains() check matters because remembered() returns an empty text when nothing is
    // stored, and the empty name is the default base; without it an unset key would silently pick
    // the default.
    if (!ask && userSettings().contains(kKey) && o.names.contains(kept))
        return kept;
    suite::PickList list;
    list.title = QStringLiteral("Base de dados");
    list.headers = {QStringLiteral("Base"), QStringLiteral("Empresas")};
    for (qsizetype i = 0; i < o.names.size(); ++i)
        list.rows.append(
            {o.names[i].isEmpty() ? QStringLiteral("(padrão)") : o.names[i], o.companies[i]});
    // The extra row comes after the bases, so its index equals o.names.size(), which the test
    // below relies on.
    list.rows.append({QStringLiteral("(nova base...)"),
                      QStringLiteral("vazia, criada no servidor; importe nela os livros")});
    const int row = suite::presenter().pickOne(list, parent);
    if (row == o.names.size())
        return makeBase(parent);
    // Any row outside the bases, such as a negative one, gives nullopt.
    if (row < 0 || row >= o.names.size())
        return std::nullopt;
    return o.names[row];
}

bool use(const QString& base, QString& why) {
    // A copy is edited and stored back; every later config() reader, including new connections,
    // sees the new base.
    suite::Config c = suite::config();
    c.base = base;
    suite::setConfig(c);
    // Remembered even when the connection below fails.
    userSettings().setValue(kKey, base);
    // The screens' own look-ups (companies, accounts) read the same base
    // when this machine reaches the office's bases.
    try {
        // The default base needs no bases setting; a named base without one is refused with a
        // reason.
        if (base.isEmpty() || !c.bases.isEmpty())
            db::dtmDBGeral::connectTo(db::Bases(c.bases, c.database).urlOf(base));
        else
            throw std::runtime_error("banco/bases não configurado neste computador");
    } catch (const std::exception& e) {
        // Failures of connectTo land here too, their text becoming the reason.
        why = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

QString remembered() {
    return userSettings().value(kKey).toString();
}

QString label(const QString& base) {
    return QStringLiteral("Base de dados: %1")
        .arg(base.isEmpty() ? QStringLiteral("(padrão)") : base);
}

} // namespace basechoice
