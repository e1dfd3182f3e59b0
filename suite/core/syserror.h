#pragma once
#include <QString>

namespace suite {

// A system error number as the user reads it: "disco cheio", "sem
// permissão", ...; an uncommon one by its number.
QString systemErrorText(int err);

// The technical side of the same error, for a message's detail: the
// system's own text and number ("No space left on device (errno 28)"). With
// no number, what the failing call reported, unless that says nothing.
QString systemErrorDetail(int err, const QString& reported = {});

} // namespace suite
