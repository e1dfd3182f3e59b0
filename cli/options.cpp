#include "cli/options.h"
#include "cli/commands.h"

namespace cli {

bool asksHelp(const QStringList& args) {
    return args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"));
}

bool parse(const QStringList& args, const QStringList& valued, const QStringList& flags, Options& o,
           QTextStream& err, bool positional) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString a = args[i];
        QString v;
        bool inlineValue = false;
        const qsizetype eq = a.indexOf(u'=');
        if (a.startsWith(QStringLiteral("--")) && eq > 0) {
            v = a.mid(eq + 1);
            a = a.left(eq);
            inlineValue = true;
        }
        if (flags.contains(a) && !inlineValue) {
            o.flags.insert(a);
        } else if (valued.contains(a)) {
            if (!inlineValue) {
                if (i + 1 >= args.size() || valued.contains(args[i + 1]) ||
                    flags.contains(args[i + 1])) {
                    err << "gerarqprev: falta o valor de " << a << "\n" << usage();
                    return false;
                }
                v = args[++i];
            }
            o.values.insert(a, v);
        } else if (positional && !a.startsWith(QStringLiteral("--"))) {
            o.positional << args[i];
        } else {
            err << "gerarqprev: opção desconhecida: " << args[i] << "\n" << usage();
            return false;
        }
    }
    return true;
}

} // namespace cli
