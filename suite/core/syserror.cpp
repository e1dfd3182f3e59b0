/*
 * Turns a system error number into two texts: a short Portuguese phrase for the user, and a detail
 * with the system's own text and number for whoever looks into the failure.
 */
#include "syserror.h"
#include <cerrno>
#include <cstring>

namespace suite {

// Numbers whose remedy is the same share one phrase, such as EACCES and EPERM, or ENOENT and
// ENOTDIR; a number not listed is shown by its value.
QString systemErrorText(int err) {
    switch (err) {
    case ENOSPC:
        return QStringLiteral("disco cheio");
    case EDQUOT:
        return QStringLiteral("cota de disco esgotada");
    case EACCES:
    case EPERM:
        return QStringLiteral("sem permissão");
    case EROFS:
        return QStringLiteral("disco somente para leitura");
    case EIO:
        return QStringLiteral("erro de leitura ou gravação no disco");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("pasta inexistente");
    case ENAMETOOLONG:
        return QStringLiteral("nome longo demais");
    case EFBIG:
        return QStringLiteral("arquivo grande demais para o disco");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("arquivos abertos demais");
    case ESTALE:
    case ENOLINK:
        return QStringLiteral("pasta de rede indisponível");
    default:
        return QStringLiteral("erro do sistema nº %1").arg(err);
    }
}

QString systemErrorDetail(int err, const QString& reported) {
    // Zero or a negative number counts as no number at all, so the detail falls back to what the
    // failing call reported, then to a fixed phrase.
    if (err > 0)
        return QStringLiteral("%1 (errno %2)")
            .arg(QString::fromLocal8Bit(std::strerror(err)))
            .arg(err);
    // Qt's text when it lost the number on the way.
    if (!reported.isEmpty() && !reported.startsWith(QLatin1String("Unknown error")))
        return reported;
    return QStringLiteral("o sistema não informou a causa do erro");
}

} // namespace suite
