#pragma once
#include <QStringList>
#include <QTextStream>

namespace cli {

// `gerarqprev demo [--banco PATH] [--lancamentos N] [--silencioso]`: the
// demonstration company's database (of about N postings) when it is missing,
// then its file, as gerar writes it. The same options as gerarqprev-server demo.
int runDemo(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace cli
