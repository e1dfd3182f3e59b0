#pragma once
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// The base (db::Bases) the shell's screens work in, when the server offers
// more than one: asked for at start unless the one remembered for this user
// is still offered, asked again from the menu, remembered per user.
namespace basechoice {

// The bases the configured server offers, each as its name (empty: the
// default) and a line of its companies; nothing when the server lists none
// or cannot be asked.
struct Offered {
    QStringList names;
    QStringList companies;
};
Offered offered();

// The base to work in: the remembered one if offered and !ask, else the
// user's pick among those offered or a new one the server makes under the
// name typed (nullopt: cancelled, refused, or only one offered and !ask).
std::optional<QString> choose(QWidget* parent, bool ask);

// Makes it the base of every connection from now on (the settings' base),
// points the shared database module at it where this machine reaches it
// (false with the reason when it does not), and remembers it.
bool use(const QString& base, QString& why);

QString remembered();
// "Base de dados: nome" ("(padrão)" for the default base).
QString label(const QString& base);

} // namespace basechoice
