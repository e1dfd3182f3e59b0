/*
 * Holds one table of the remote module's methods and the server's own session calls, with each
 * entry's argument kinds, result columns and a description of its rows, and turns that table into
 * what its users need. find looks a name up in kMethods by exact spelling first and then ignoring
 * case, and method wraps it for names taken from the table. packetFields and datasetFields copy a
 * declaration's columns into the suite's packet and dataset field lists; only the second keeps the
 * read-only flag. markdownTable walks the same table to write the documentation rows and skips
 * session calls, so the table, the server and the client stay in step.
 */
#include "remotemethods.h"
#include "interfaces/importwire.h"
#include "suite/core/remote.h"
#include <array>

namespace remote {
namespace {

using suite::FieldType;

// The declared width of codes, names and numbers as the books write them;
// texts travel whole whatever their width.
constexpr int kWide = 255;

// A string column the client may edit; size is the declared character width, e.g. text("TIPOSALD",
// 1, ...) gives a String of size 1.
constexpr ResultField text(const char* name, int size, const char* note = nullptr) {
    return {name, FieldType::String, size, false, note};
}
// Same as text but with readOnly set, so the client's dataset marks the column read-only; the name
// says nothing about padding.
constexpr ResultField fixed(const char* name, int size, const char* note = nullptr) {
    return {name, FieldType::String, size, true, note};
}
// Size stays 0 because only String columns carry a width, and markdownTable prints a size for
// strings alone.
constexpr ResultField real(const char* name, const char* note = nullptr) {
    return {name, FieldType::Float, 0, false, note};
}
constexpr ResultField stamp(const char* name, const char* note = nullptr) {
    return {name, FieldType::DateTime, 0, false, note};
}

// Shared as the first argument of every module method that takes any arguments.
constexpr ArgDecl kCompany{"company", ArgKind::Text};
constexpr std::array kPeriodArgs{kCompany, ArgDecl{"start date", ArgKind::Date},
                                 ArgDecl{"end date", ArgKind::Date}};
constexpr std::array kCompanyArg{kCompany};
// An empty span: argText is never called for it and markdownTable writes "none" in the arguments
// column.
constexpr std::span<const ArgDecl> kNoArgs;
// The two TextByRef selections sit at positions 1 and 2; GerArqPrevServer::GetSaldAntEnc reads the
// server's updated texts back from exactly those positions.
constexpr std::array kSaldAntEncArgs{kCompany, ArgDecl{"selection", ArgKind::TextByRef},
                                     ArgDecl{"second selection", ArgKind::TextByRef},
                                     ArgDecl{"day", ArgKind::Date}};
// The flags' positions, 3 for credits and 4 for debits, must match kCreditsFlag and kDebitsFlag in
// the header, which the client uses to set the one flag to "T".
constexpr std::array kCredDebArgs{kCompany,
                                  ArgDecl{"first date", ArgKind::Date},
                                  ArgDecl{"last date", ArgKind::Date},
                                  ArgDecl{"credits flag", ArgKind::Text},
                                  ArgDecl{"debits flag", ArgKind::Text},
                                  ArgDecl{"account", ArgKind::Text}};
// The three import steps after BeginImport lead with this integer.
constexpr ArgDecl kHandle{"import handle", ArgKind::Integer};
// Only the leading arguments; MethodDecl's note says further ones follow per file, so a caller's
// argument count for this step can exceed this array.
constexpr std::array kBeginImportArgs{
    kCompany, ArgDecl{"simulate (0 or 1)", ArgKind::Integer}, ArgDecl{"who", ArgKind::Text},
    ArgDecl{"file name", ArgKind::Text}, ArgDecl{"file size", ArgKind::Integer}};
constexpr std::array kImportPartArgs{kHandle, ArgDecl{"file index", ArgKind::Integer},
                                     ArgDecl{"offset", ArgKind::Integer},
                                     ArgDecl{"bytes", ArgKind::Bytes}};
constexpr std::array kRunImportArgs{kHandle, ArgDecl{"file SHA-256", ArgKind::Text}};
constexpr std::array kCancelImportArgs{kHandle};
// Entry and sequence may arrive as text or integer; the client's ccLancArgs sends both as texts.
constexpr std::array kCcLancArgs{kCompany, ArgDecl{"entry number", ArgKind::TextOrInteger},
                                 ArgDecl{"sequence", ArgKind::TextOrInteger}};

constexpr std::array kSaldMens{
    stamp("DTSALDEMPR", "last day of the month, 00:00"), text("MESANOSALDEMPR", 7, "`\"mm/yyyy\"`"),
    text("CDCONTCTBL", kWide), real("VRSALDEMPR", "month's final balance, unsigned"),
    text("TIPOSALD", 1, "`D`/`C`")};
constexpr std::array kLancCont{text("NRLANCCONT", kWide),
                               text("DTLANCCONT", 8, "day text"),
                               text("CDCONTCTBL", kWide),
                               text("CDDOCUCONT", kWide),
                               text("DSHISTLANC", 200),
                               text("VRLANCAMENT", 40, "amount text"),
                               text("NRSEQLANC", 5),
                               text("IDNATLANC", 1),
                               text("VRTOTDC", 40, "the entry's debit total")};
constexpr std::array kIdContrib{text("NMRAZSOCEMPR", kWide),
                                text("NRINSJUREMPR", 20),
                                text("SGESTADO", 2),
                                text("NRINSCESTA", 16),
                                text("CDMUNICIPIO", 7),
                                text("NRREGJUNCOM", 20),
                                fixed("DTINI", 8, "start as day text"),
                                fixed("DTFIN", 8, "end as day text")};
constexpr std::array kDadosCont{
    text("NMCONTADOR", kWide), text("NRINSJURCONT", 14),  text("NRCPFRESPONS", 11),
    text("NRCRCCONT2", kWide), text("NRCEP", 15),         text("DSLOGRADOURO", 50),
    text("DSCOMPLLOGRA", 20),  text("DSBAIRRO", 20),      text("NRTELCONTATO", kWide),
    text("NRFAXCONTATO", 25),  text("DSENDINTERN", kWide)};
constexpr std::array kDadosTecEmpr{text("NMRAZSOCEMPR", 80), text("NRINSJUREMPR", 20),
                                   text("NRTELEFOEMPR", 25)};
// DTATUALIZ and IND_NAT are built with fixed, so they are read-only on the client; the other
// columns stay editable.
constexpr std::array kPlanContas{fixed("DTATUALIZ", 8),
                                 fixed("IND_NAT", 1, "nature 1, 2, 3, 4, 5 or 9"),
                                 text("IDTIPOCONT", 1, "`S` synthetic, `A` analytic"),
                                 text("CDNVCONTCTBL", 1, "level"),
                                 text("CDCONTCTBL", kWide),
                                 text("CDCONTANTE", kWide, "superior, empty at level 1"),
                                 text("NMCONTCTBL", kWide)};
constexpr std::array kCentrCust{fixed("DTATUALIZ", 8), text("CDCENTCUST", kWide),
                                text("NMCENTCUST", kWide)};
constexpr std::array kSaldAntEnc{text("CDCONTCTBL", kWide), text("VRSALDEMPR", 40, "amount text"),
                                 text("IDSALDOFIN", 1), text("DTSALDEMPR", 8, "the day")};
constexpr std::array kCredDeb{real("VALOR"), text("CDCONTCTBL", kWide),
                              text("DTSALDO", 5, "`\"mm/yy\"` of the first date")};
constexpr std::array kCcLanc{text("CDCENTCUST", kWide)};
// The bases a server offers: one row per base and company (a base without
// companies: one row, company empty); the default base's name is empty.
constexpr std::array kBases{text("NMBASE", 40), text("CDEMPRESA", 2), text("NMEMPRESA", kWide),
                            text("DTINI", 8),   text("DTFIN", 8),     real("QTPARTLANC")};
// A company's data its books do not carry: one row per datum, by key (the
// command line's option without "--").
constexpr std::array kBaseName{ArgDecl{"name", ArgKind::Text}};
constexpr std::array kNewBase{text("NMBASE", 40)};
constexpr std::array kCadastro{text("CHAVE", 40), text("VALOR", kWide)};
// Columns of cdsQuantLanc, which appears only in kUnloaded: no method in kMethods fills it.
constexpr std::array kQuantLanc{real("QTCRED"), real("QTDEB"), text("CDCONTCTBL", kWide),
                                text("NRSEQLANC", 5)};

// Module methods come first, then the session calls; find returns the first match, so a later
// entry spelled the same would never be reached. Session entries have no dataset, and those with
// an empty reply also declare no columns.
constexpr std::array kMethods{
    MethodDecl{"getsaldmens", "cdsSaldMens", kPeriodArgs, kSaldMens,
               "One row per analytic account and month with a non-zero balance or a movement; "
               "by month, then account code."},
    MethodDecl{"GetLancCont", "cdsLancCont", kPeriodArgs, kLancCont,
               "Every posting of the period, closing entries included; by date, entry number, "
               "sequence."},
    MethodDecl{"GetIdContrib", "cdsIdContrib", kPeriodArgs, kIdContrib, "One row."},
    MethodDecl{"GetDadosCont", "cdsDadosCont", kCompanyArg, kDadosCont, "Zero or one row."},
    MethodDecl{"GetDadosTecEmpr", "cdsDadosTecEmpr", kCompanyArg, kDadosTecEmpr,
               "Zero or one row."},
    MethodDecl{"GetPlanContas", "cdsPlanContas", kNoArgs, kPlanContas, "Every account by code."},
    MethodDecl{"GetCentrCust", "cdsCentrCust", kNoArgs, kCentrCust, "By code."},
    MethodDecl{"GetSaldAntEnc", "cdsSaldAntEnc", kSaldAntEncArgs, kSaldAntEnc, "See below."},
    MethodDecl{"getcreddeb", "cdsCredDeb", kCredDebArgs, kCredDeb,
               "One row: the account's total of debits between the dates when the debits flag "
               "is `\"T\"`, of credits when the credits flag is; 0 when nothing moved. Exactly "
               "one flag must be `\"T\"` (code 5 otherwise)."},
    MethodDecl{"GetCcLanc", "cdsCcLanc", kCcLancArgs, kCcLanc,
               "The posting's cost centres, largest share first (ties by code)."},
    MethodDecl{suite::kBeginReadSnapshot, nullptr, kNoArgs, {}, "None.", Session::BeginRead},
    MethodDecl{suite::kEndReadSnapshot, nullptr, kNoArgs, {}, "None.", Session::EndRead},
    MethodDecl{suite::kListBases, nullptr, kNoArgs, kBases, "By base, then company.",
               Session::ListBases},
    MethodDecl{suite::kCreateBase, nullptr, kBaseName, kNewBase, "One row: the name as kept.",
               Session::CreateBase},
    MethodDecl{suite::kGetCadastro, nullptr, kCompanyArg, kCadastro, "One row per datum.",
               Session::GetCadastro},
    MethodDecl{suite::kSetCadastro, nullptr, kCompanyArg, kCadastro,
               "As GetCadastro, after the change.", Session::SetCadastro},
    MethodDecl{kBeginImport, nullptr, kBeginImportArgs, {}, "One row.", Session::BeginImport},
    MethodDecl{kImportPart, nullptr, kImportPartArgs, {}, "None.", Session::ImportPart},
    MethodDecl{kRunImport, nullptr, kRunImportArgs, {}, "One row.", Session::RunImport},
    MethodDecl{kCancelImport, nullptr, kCancelImportArgs, {}, "None.", Session::CancelImport},
};

// Datasets the client declares although no method loads them; unloadedDatasets returns this array.
constexpr std::array kUnloaded{DatasetDecl{"cdsQuantLanc", kQuantLanc}};

// Any FieldType not listed falls out of the switch and yields an empty string.
QString typeText(FieldType t) {
    switch (t) {
    case FieldType::String:
        return QStringLiteral("string");
    case FieldType::Float:
        return QStringLiteral("float");
    case FieldType::Integer:
        return QStringLiteral("integer");
    case FieldType::DateTime:
        return QStringLiteral("datetime");
    }
    return {};
}

// A Date whose role already ends in "date" is left alone: "start date" stays as is, while "day"
// becomes "day (date)". A plain Text role is returned unchanged.
QString argText(const ArgDecl& a) {
    QString role = QString::fromLatin1(a.role);
    switch (a.kind) {
    case ArgKind::Text:
        return role;
    case ArgKind::TextByRef:
        return role + QStringLiteral(" (text, may be by reference)");
    case ArgKind::Date:
        return role.endsWith(QLatin1String("date")) ? role : role + QStringLiteral(" (date)");
    case ArgKind::TextOrInteger:
        return role + QStringLiteral(" (text or integer)");
    case ArgKind::Integer:
        return role + QStringLiteral(" (integer)");
    case ArgKind::Bytes:
        return role + QStringLiteral(" (bytes)");
    }
    return role;
}

} // namespace

std::span<const MethodDecl> methods() {
    return kMethods;
}

// Two passes so an exact spelling always wins over a case-insensitive one: "GetSaldMens" matches
// nothing in the first pass and returns the getsaldmens entry in the second. The pointer refers
// into the static table, so it stays valid for the whole program.
const MethodDecl* find(const QString& name) {
    for (const MethodDecl& m : kMethods)
        if (name == QLatin1String(m.name))
            return &m;
    for (const MethodDecl& m : kMethods)
        if (name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

// Meant for names taken from the table; Q_ASSERT checks the lookup only in debug builds.
const MethodDecl& method(const char* name) {
    const MethodDecl* m = find(QString::fromLatin1(name));
    Q_ASSERT(m);
    return *m;
}

// Copies name, type and size only; readOnly and note do not reach the packet's field list.
QList<suite::FieldDef> packetFields(std::span<const ResultField> fields) {
    QList<suite::FieldDef> out;
    for (const ResultField& f : fields)
        out.append({QString::fromLatin1(f.name), f.type, f.size});
    return out;
}

// Unlike packetFields, carries readOnly so columns built with fixed become read-only on the
// client.
QList<suite::FieldDecl> datasetFields(std::span<const ResultField> fields) {
    QList<suite::FieldDecl> out;
    for (const ResultField& f : fields)
        out.append({QString::fromLatin1(f.name), f.type, f.size, f.readOnly});
    return out;
}

std::span<const DatasetDecl> unloadedDatasets() {
    return kUnloaded;
}

// Builds one Markdown row per module method, in kMethods order, under a fixed three-column header.
QString markdownTable() {
    QString out = QStringLiteral("| method | arguments | columns (type, size) and rows |\n"
                                 "|---|---|---|\n");
    for (const MethodDecl& m : kMethods) {
        // Session calls have their own description elsewhere, so they are left out of this table.
        if (m.session != Session::None)
            continue;
        QStringList args;
        for (const ArgDecl& a : m.args)
            args.append(argText(a));
        QStringList cols;
        for (const ResultField& f : m.fields) {
            // e.g. text("TIPOSALD", 1, "`D`/`C`") becomes "`TIPOSALD` string 1 (`D`/`C`)", and
            // real("VALOR") becomes "`VALOR` float". Notes are read as UTF-8, names as Latin-1.
            QString c = QStringLiteral("`%1` %2").arg(QLatin1String(f.name), typeText(f.type));
            if (f.type == FieldType::String)
                c += QLatin1Char(' ') + QString::number(f.size);
            if (f.note)
                c += QStringLiteral(" (%1)").arg(QString::fromUtf8(f.note));
            cols.append(c);
        }
        // The columns list is followed by ". " and the row text, e.g. "| `GetPlanContas` | none |
        // `DTATUALIZ` string 8, … . Every account by code. |".
        out += QStringLiteral("| `%1` | %2 | %3. %4 |\n")
                   .arg(QLatin1String(m.name),
                        args.isEmpty() ? QStringLiteral("none") : args.join(QStringLiteral(", ")),
                        cols.join(QStringLiteral(", ")), QString::fromUtf8(m.rows));
    }
    return out;
}

} // namespace remote
