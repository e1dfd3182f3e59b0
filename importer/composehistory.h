#pragma once
#include "suite/core/windows1252.h"
#include <QString>
#include <QStringView>

namespace importer {

// A posting's history as the books keep it: the standard history's text
// (I075, named by COD_HIST_PAD), then one space and the posting's own text
// (HIST) when both are present, otherwise whichever is.
QString composeHistory(const QString& standard, const QString& own);

// Its length in characters (a character outside the BMP counts once, as the
// file writes it), without building it.
inline qsizetype composedHistoryLength(QStringView standard, QStringView own) {
    const auto length = [](QStringView s) {
        return qsizetype(suite::characterCount(s.utf16(), std::size_t(s.size())));
    };
    if (standard.isEmpty())
        return length(own);
    return own.isEmpty() ? length(standard) : length(standard) + 1 + length(own);
}

// Longer histories are reported: the screen and the module's history column
// show this many characters.
constexpr int kHistoryLengthWarned = 200;

} // namespace importer
