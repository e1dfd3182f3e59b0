/*
 * Holds the table of gerarqprev's commands and dispatches the first argument to the matching
 * entry's run function, passing the remaining arguments. Each entry carries a synopsis and an
 * optional options text. usage prints every synopsis first and then every options block, while
 * usageOf prints only one command's. Lookup is an exact match on the name, and a missing or
 * unknown command prints the full usage to err with ExitUsage.
 */
#include "cli/commands.h"
#include "cli/bases.h"
#include "cli/cadastro.h"
#include "cli/demo.h"
#include "cli/gerar.h"
#include "cli/importar.h"
#include "validator/validar.h"
#include <unistd.h>

namespace cli {
namespace {

// The order here is the order of the usage text and of commands(). Capture-less lambdas adapt
// runners whose parameters differ from Command::run, such as gerar's extra argument and importar's
// terminal flag.
const Command kCommands[] = {
    {"gerar",
     "gerarqprev gerar --saida ARQUIVO --empresa CODIGO --inicio DD/MM/AAAA\n"
     "                      --fim DD/MM/AAAA --apuracao DD/MM/AAAA [opções]\n",
     "opções de gerar: --centralizacao 0|1|2 (2) --finalidade 61|62|90 (90)\n"
     "  --contas T|COD;COD (T) --cpf --cei --nit --suframa --cargo\n"
     "  --contab-inicio --contab-fim --info-inicio --info-fim DD/MM/AAAA\n"
     "  --substituir --silencioso\n"
     "  --banco CAMINHO|postgresql://... (servidor no próprio processo)\n"
     "  --servidor HOST:PORTA [--token-arquivo ARQUIVO] [--base NOME]\n",
     [](const QStringList& args, QTextStream& out, QTextStream& err) {
         return runGerar(args, out, err);
     }},
    {"demo", "gerarqprev demo [--banco CAMINHO] [--lancamentos N]\n", nullptr, runDemo},
    {"validar", "gerarqprev validar ARQUIVO... [--json]\n", nullptr, validator::runValidar},
    {"importar",
     "gerarqprev importar ecd --empresa CODIGO [--banco CAMINHO | --base NOME] [--simular]\n"
     "                      ARQUIVO...\n",
     "  --servidor HOST:PORTA [--token-arquivo ARQUIVO] [--base NOME]: os arquivos vão ao\n"
     "  servidor de aplicação, que os importa na sua base\n",
     [](const QStringList& args, QTextStream& out, QTextStream& err) {
         // Whether stderr (descriptor 2) is a terminal is decided here and handed to importar.
         return runImportar(args, out, err, isatty(2) == 1);
     }},
    {"cadastro",
     "gerarqprev cadastro --empresa CODIGO [--banco CAMINHO | --base NOME] [dados a gravar]\n",
     "dados de cadastro: --escritorio-cnpj --cep --logradouro --complemento --bairro\n"
     "  --telefone --fax --email (do escritório de contabilidade);\n"
     "  --tecnologia-nome --tecnologia-cnpj --tecnologia-telefone (fornecedor do sistema)\n",
     runCadastro},
    {"bases", "gerarqprev bases [--servidor HOST:PORTA] [--json]\n", nullptr, runBases},
};

// Returns the first entry whose name equals the argument exactly, compared case-sensitively, or
// nullptr.
const Command* find(const QString& name) {
    for (const Command& c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

} // namespace

std::span<const Command> commands() {
    return kCommands;
}

QString usage() {
    QString text;
    // The first synopsis gets the "uso: " prefix and the rest get five spaces, so they line up
    // beneath it; for example, the second line starts "     gerarqprev demo".
    for (const Command& c : kCommands)
        text += (text.isEmpty() ? QStringLiteral("uso: ") : QStringLiteral("     ")) +
                QString::fromUtf8(c.synopsis);
    for (const Command& c : kCommands)
        if (c.options)
            text += QString::fromUtf8(c.options);
    return text;
}

QString usageOf(const QString& command) {
    const Command* c = find(command);
    // An unknown name falls back to the whole usage rather than an error.
    if (!c)
        return usage();
    return QStringLiteral("uso: ") + QString::fromUtf8(c->synopsis) +
           (c->options ? QString::fromUtf8(c->options) : QString());
}

int runMain(const QStringList& args, QTextStream& out, QTextStream& err) {
    // No arguments is a usage error printed on err, while --help or -h prints the same text on out
    // and succeeds.
    if (args.isEmpty() || args.front() == QLatin1String("--help") ||
        args.front() == QLatin1String("-h")) {
        (args.isEmpty() ? err : out) << usage();
        return args.isEmpty() ? ExitUsage : ExitOk;
    }
    // The command name is dropped before the runner sees the arguments.
    if (const Command* c = find(args.front()))
        return c->run(args.mid(1), out, err);
    err << "gerarqprev: comando desconhecido: " << args.front() << "\n" << usage();
    return ExitUsage;
}

} // namespace cli
