// Monthly balances (I150): three remote calls per row.
#include "generator/context.h"
#include "generator/text.h"
#include <algorithm>

namespace gen {
namespace {

void writeMonths(RunContext& ctx, RecordWriter& i150) {
    using namespace records::at;
    auto& months = ctx.ds.cdsSaldMens;
    const suite::TField date = months.FieldByName(QStringLiteral("DTSALDEMPR"));
    const suite::TField account = months.FieldByName(QStringLiteral("CDCONTCTBL"));
    const suite::TField balance = months.FieldByName(QStringLiteral("VRSALDEMPR"));
    const auto& before = ctx.ds.cdsSaldAntEnc;
    const suite::TField beforeValue = before.FieldByName(QStringLiteral("VRSALDEMPR"));
    const suite::TField beforeSide = before.FieldByName(QStringLiteral("IDSALDOFIN"));
    const suite::TField total = ctx.ds.cdsCredDeb.FieldByName(QStringLiteral("VALOR"));
    using Movement = GerArqPrevServer::Movement;
    // The three calls of row n, made now or sent ahead: the same arguments
    // either way.
    struct RowCalls {
        QDate first, last;
        QString code;
    };
    const auto callsOf = [&](int n) {
        const QDate d = date.at(n).AsDateTime().date();
        return RowCalls{suite::PriDiaMes(d), suite::UltimoDiaMes(d), account.at(n).AsString()};
    };
    const int rows = months.RecordCount();
    int sent = 0; // the first row whose calls have not gone ahead
    QString computed[I150Count];
    for (months.First(); !months.Eof(); months.Next()) {
        // The server works on this row and the next ones while they are
        // written; what goes ahead goes in the order the calls are made.
        sent = std::max(sent, months.RecNo());
        for (; sent < rows && ctx.srv.aheadRoom() >= 3; ++sent) {
            const RowCalls c = callsOf(sent);
            // A call that could not go is made when its turn comes, and so
            // is every one after it.
            if (!ctx.srv.aheadSaldAntEncConta(ctx.company(), c.code,
                                              suite::DateToDayNumber(c.first) - 1.0) ||
                !ctx.srv.aheadCreddeb(ctx.company(), c.first, c.last, Movement::Debits, c.code) ||
                !ctx.srv.aheadCreddeb(ctx.company(), c.first, c.last, Movement::Credits, c.code)) {
                ++sent;
                break;
            }
        }
        const RowCalls c = callsOf(months.RecNo());
        const QDate first = c.first;
        const QDate last = c.last;
        const QString code = c.code;
        ctx.srv.GetSaldAntEncConta(ctx.company(), code, suite::DateToDayNumber(first) - 1.0);
        ctx.busy(true);
        ctx.srv.getcreddeb(ctx.company(), first, last, Movement::Debits, code);
        const double debits = total.AsFloat();
        ctx.srv.getcreddeb(ctx.company(), first, last, Movement::Credits, code);
        const double credits = total.AsFloat();

        const QString beforeText = beforeValue.AsString();
        if (suite::EmptyString(beforeText)) {
            computed[Opening] = QStringLiteral("0");
            computed[OpeningSide] = QStringLiteral("C");
        } else {
            computed[Opening] = TiraMask(beforeText);
            computed[OpeningSide] = beforeSide.AsString();
        }
        computed[Debits] = trimmedAmountText(debits);
        computed[Credits] = trimmedAmountText(credits);
        computed[Closing] = balance.IsNull() ? QString() : trimmedAmountText(balance.AsFloat());
        i150.write(ctx, computed);
        ctx.step();
    }
}

} // namespace

void writeBalances(RunContext& ctx) {
    ctx.status("Import_SMens");
    writeRows(ctx, ctx.ds.cdsSaldMens, records::RI150, &RunHost::UnitCounters::saldMens,
              writeMonths);
    ctx.ds.cdsCredDeb.Close();
}

} // namespace gen
