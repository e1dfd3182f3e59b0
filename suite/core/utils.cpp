/*
 * Shared text, document-number and date helpers, plus the check that turns a failed remote reply
 * into an error. CPFOk and CNPJOk reduce a number to its digits, recompute the check digits with
 * withCpfDigits or withCnpjDigits and compare; dates go to and from a day count from kDayZero and
 * the server's ddMMyyyy text.
 */
#include "utils.h"
#include "messages.h"
#include <cmath>

namespace suite {
namespace {
const QDate kDayZero(1899, 12, 30);

// Any character other than an ASCII digit, '.', '-', '/' or a blank empties the result, which then
// fails the length check of CPFOk and CNPJOk.
QString digitsOf(const QString& s) {
    QString d;
    for (QChar c : s)
        if (c >= u'0' && c <= u'9') // other scripts' digits are not a document number
            d.append(c);
        else if (c != u'.' && c != u'-' && c != u'/' && !c.isSpace())
            return {}; // a letter makes the number invalid
    return d;
}

// The mod-11 check digit that follows the digits, weighted 2, 3, ... from
// the right and back to 2 after maxWeight: 9 for a CNPJ, never for a CPF.
int checkDigit(const QString& digits, int maxWeight) {
    int sum = 0, weight = 2;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += digits[i].digitValue() * weight;
        weight = weight == maxWeight ? 2 : weight + 1;
    }
    // Example: the CPF base 111444777 sums to 162, remainder 8, digit 3; with it the sum is 204,
    // remainder 6, digit 5, giving 11144477735.
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

bool allEqual(const QString& d) {
    for (QChar c : d)
        if (c != d.front())
            return false;
    return true;
}
} // namespace

bool EmptyString(const QString& s) {
    return s.trimmed().isEmpty();
}

QString AllTrim(const QString& s) {
    return s.trimmed();
}

QString Ajusta(const QString& code, int width) {
    const QString t = code.trimmed();
    // Example: " 42 " with width 5 gives "00042"; "123456" with width 5 stays "123456".
    if (t.isEmpty() || t.size() >= width)
        return t.isEmpty() ? QString() : t;
    return QString(width - t.size(), u'0') + t;
}

bool CPFOk(const QString& cpf) {
    const QString d = digitsOf(cpf);
    // allEqual rejects texts such as 11111111111, whose check digits would otherwise verify.
    return d.size() == 11 && !allEqual(d) && withCpfDigits(d.left(9)) == d;
}

bool CNPJOk(const QString& cnpj) {
    const QString d = digitsOf(cnpj);
    return d.size() == 14 && !allEqual(d) && withCnpjDigits(d.left(12)) == d;
}

QString withCnpjDigits(const QString& base12) {
    QString s = base12;
    s += QString::number(checkDigit(s, 9));
    return s + QString::number(checkDigit(s, 9));
}

QString withCpfDigits(const QString& base9) {
    QString s = base9;
    s += QString::number(checkDigit(s, 11));
    return s + QString::number(checkDigit(s, 11));
}

QDate PriDiaMes(const QDate& d) {
    return d.isValid() ? QDate(d.year(), d.month(), 1) : QDate();
}

QDate UltimoDiaMes(const QDate& d) {
    return d.isValid() ? QDate(d.year(), d.month(), d.daysInMonth()) : QDate();
}

double DateToDayNumber(const QDate& d) {
    return d.isValid() ? static_cast<double>(kDayZero.daysTo(d)) : 0.0;
}

QString dayText(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("ddMMyyyy")) : QString();
}

QDate fromDayText(const QString& text) {
    return QDate::fromString(text, QStringLiteral("ddMMyyyy"));
}

QDate DayNumberToDate(double n) {
    // NaN, infinities and magnitudes past three million days give an invalid date; floor keeps a
    // fractional day on its own date, so 2.75 gives 1 January 1900 and -0.5 gives 29 December
    // 1899.
    if (!std::isfinite(n) || std::fabs(n) > 3.0e6)
        return {};
    return kDayZero.addDays(static_cast<qint64>(std::floor(n)));
}

DataPacket CheckResultServ(const RemoteResult& result, bool raise, int flags) {
    Q_UNUSED(flags);
    if (result.ok())
        return result.packet;
    const QString text = result.message.isEmpty()
                             ? QStringLiteral("Erro no servidor de aplicação (código %1).")
                                   .arg(static_cast<int>(result.error))
                             : result.message;
    // An unknown company is the user's to mend, like a failed check.
    if (raise)
        MensErro(text, true,
                 result.error == RemoteError::NotFound ? AbortReason::Check : AbortReason::Server,
                 result.detail);
    // Without raise the error is only shown, and the empty packet returned looks like an empty
    // reply.
    presenter().detailedMessage(text, result.detail, MsgType::Error, mbOK, nullptr);
    return {};
}

} // namespace suite
