#pragma once
#include "cli/commands.h"
#include "suite/core/remote.h"
#include <QStringList>
#include <QTextStream>
#include <functional>

namespace cli {

// Where the run's remote calls go when a caller supplies them (tests): the
// server and, optionally, the company look-up (true: the company exists).
struct Injected {
    suite::RemoteServer* server = nullptr;
    std::function<bool(const QString&)> companyExists;
    bool terminal = false; // draw a progress bar instead of plain lines
};

// `gerarqprev gerar ...`: args are the arguments after "gerar".
int runGerar(const QStringList& args, QTextStream& out, QTextStream& err,
             const Injected& injected = {});
} // namespace cli
