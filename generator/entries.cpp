// Journal entries (I200): one remote call per posting for its cost centre.
#include "generator/context.h"
#include <algorithm>

namespace gen {
namespace {

void writePostings(RunContext& ctx, RecordWriter& i200) {
    auto& postings = ctx.ds.cdsLancCont;
    const suite::TField entry = postings.FieldByName(QStringLiteral("NRLANCCONT"));
    const suite::TField sequence = postings.FieldByName(QStringLiteral("NRSEQLANC"));
    postings.First();
    ctx.busy(true);
    const int rows = postings.RecordCount();
    int sent = 0; // the first posting whose call has not gone ahead
    while (!postings.Eof()) {
        // The server works on this posting and the next ones while they
        // are written, their calls sent in the order they are made.
        sent = std::max(sent, postings.RecNo());
        for (; sent < rows && ctx.srv.aheadRoom() >= 1; ++sent)
            if (!ctx.srv.aheadCcLanc(ctx.company(), entry.at(sent).AsString(),
                                     sequence.at(sent).AsString())) {
                ++sent;
                break;
            }
        ctx.srv.GetCcLanc(ctx.company(), entry.AsString(), sequence.AsString());
        i200.write(ctx);
        postings.Next();
        ctx.step();
    }
    ctx.busy(false);
}

} // namespace

void writeEntries(RunContext& ctx) {
    ctx.status("Import_LCont");
    writeRows(ctx, ctx.ds.cdsLancCont, records::RI200, &RunHost::UnitCounters::lancCont,
              writePostings, Then::CloseSource);
}

} // namespace gen
