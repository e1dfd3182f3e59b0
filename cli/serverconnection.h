#pragma once
#include "cli/options.h"
#include <QTextStream>
#include <memory>

namespace suite {
class TNetConnection;
}

namespace cli {

// The connection to the application server a command names with
// --servidor HOST:PORTA (else the configured one), --token or
// --token-arquivo and --base; not yet connected. nullptr, with the reason on
// err, when an option is wrong.
std::unique_ptr<suite::TNetConnection> serverConnection(const Options& o, QTextStream& err);

} // namespace cli
