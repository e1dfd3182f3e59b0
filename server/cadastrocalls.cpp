/*
 * Serves GetCadastro and SetCadastro through one entry point, telling them apart by the
 * declaration's session. It checks the count and kind of the arguments and that the company
 * exists. SetCadastro then saves the key and value pairs. Either call answers with every stored
 * datum as a key and value row. Each failure, a thrown exception included, comes back as a
 * RemoteResult failure with its own error kind.
 */
#include "server/cadastrocalls.h"
#include "cadastro/cadastro.h"
#include "db/dbgeral.h"
#include "interfaces/remotemethods.h"
#include "suite/core/utils.h"
#include <algorithm>

namespace server {

using suite::RemoteArg;
using suite::RemoteError;
using suite::RemoteResult;

RemoteResult cadastroCall(QSqlDatabase& db, const remote::MethodDecl& decl,
                          const QList<RemoteArg>& args) {
    const QString name = QString::fromLatin1(decl.name);
    const bool set = decl.session == remote::Session::SetCadastro;
    const bool texts = std::all_of(args.cbegin(), args.cend(), [](const RemoteArg& a) {
        return a.kind == RemoteArg::Kind::Text;
    });
    // Every argument must be text. SetCadastro needs an odd count: 5 is the company and two pairs,
    // while 4 would leave the last key without a value. GetCadastro needs exactly one argument.
    if (args.isEmpty() || !texts || (set ? args.size() % 2 == 0 : args.size() != 1))
        return RemoteResult::failure(
            RemoteError::BadArguments,
            set ? QStringLiteral("%1: espera a empresa e pares de chave e valor, em texto")
                      .arg(name)
                : QStringLiteral("%1: espera a empresa, em texto").arg(name));
    const QString company = suite::Ajusta(args.first().value.toString().trimmed(), 2);
    cadastro::Values values;
    // Pairs are read from index 1: (1,2), (3,4) and so on. The bound i + 1 < size keeps args[i +
    // 1] in range.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2)
        values.insert(args[i].value.toString(), args[i + 1].value.toString());
    try {
        // The company is checked before anything is saved, so an unknown company leaves the
        // database untouched.
        if (!db::companyName(db, company))
            return RemoteResult::failure(RemoteError::NotFound,
                                         QStringLiteral("Empresa não cadastrada: %1. Importe seus "
                                                        "livros antes.")
                                             .arg(company));
        if (set) {
            if (const QString refused = cadastro::save(db, company, values); !refused.isEmpty())
                return RemoteResult::failure(RemoteError::BadArguments, refused);
        }
        RemoteResult r;
        r.packet.fields = remote::packetFields(decl.fields);
        // The values are loaded back after a save, so the reply shows what was stored rather than
        // what was sent.
        const cadastro::Values kept = cadastro::load(db, company);
        // Rows follow the order of cadastro::data(), one per declared datum, whether or not a
        // value is kept for it.
        for (const cadastro::Datum& d : cadastro::data()) {
            const QString key = QString::fromLatin1(d.key);
            r.packet.rows.append(QVariantList{key, kept.value(key)});
        }
        return r;
    } catch (const std::exception& e) {
        return RemoteResult::failure(
            RemoteError::Database, QStringLiteral("%1: %2").arg(name, QString::fromUtf8(e.what())));
    }
}

} // namespace server
