/*
 * Declares the column layouts of the import's remote results and events as constant arrays at
 * namespace scope. Each lookup hands out a span over one array. Namespace-scope storage keeps
 * those spans valid for the whole program.
 */
#include "interfaces/importwire.h"
#include <array>

namespace remote {
namespace {

using suite::FieldType;

// Texts of the books' own findings and notes travel whole.
constexpr int kTextWidth = 1000;

// A string column of the given width.
constexpr ResultField text(const char* name, int size) {
    return {name, FieldType::String, size, true, nullptr};
}
// An integer column, with no width.
constexpr ResultField whole(const char* name) {
    return {name, FieldType::Integer, 0, true, nullptr};
}

constexpr std::array kBegin{whole("CDIMPORT")};
// RESULTADO is a 12-character text, and DSERROBANCO gets the full text width.
constexpr std::array kRun{text("RESULTADO", 12), whole("QTRENUMERADOS"),
                          text("DSERROBANCO", kTextWidth)};
constexpr std::array kProgress{text("ETAPA", 12), whole("NRARQUIVO"), whole("NRLIVRO"),
                               whole("QTLIVROS"), whole("NRLINHA"),   whole("PCETAPA")};
constexpr std::array kFinding{text("IDGRAVIDADE", 1), whole("NRARQUIVO"), whole("NRLINHA"),
                              whole("NRCAMPO"), text("DSOCORRENCIA", kTextWidth)};
constexpr std::array kBook{
    whole("NRARQUIVO"),        text("NMCODIFICACAO", 20), text("NRLEIAUTE", 10),
    text("IDESCRITURACAO", 1), text("NRCNPJ", 14),        text("DTINI", 8),
    text("DTFIN", 8),          whole("QTCONTAS"),         whole("QTCENTCUST"),
    whole("QTHISTORICOS"),     whole("QTMESES"),          whole("QTLANC"),
    whole("QTPARTIDAS"),       whole("QTLINHAS")};
constexpr std::array kLoaded{
    whole("NRARQUIVO"),    text("DTINI", 8),      text("DTFIN", 8),    text("IDESCRITURACAO", 1),
    text("NRLEIAUTE", 10), whole("IDFINALIDADE"), whole("QTCONTAS"),   whole("QTCENTCUST"),
    whole("QTMESES"),      whole("QTLANC"),       whole("QTPARTIDAS"), whole("QTSALDOS"),
    whole("QTRESULTADOS")};
constexpr std::array kNote{text("DSNOTA", kTextWidth)};

} // namespace

std::span<const ResultField> beginImportFields() {
    return kBegin;
}

std::span<const ResultField> runImportFields() {
    return kRun;
}

// The kind is compared with each event name in turn. An unknown or empty kind gets an empty span,
// a layout with no columns.
std::span<const ResultField> eventFields(const QString& kind) {
    if (kind == QLatin1String(kEventProgress))
        return kProgress;
    if (kind == QLatin1String(kEventFinding))
        return kFinding;
    if (kind == QLatin1String(kEventBook))
        return kBook;
    // kLoaded repeats several of kBook's counts and adds QTSALDOS and QTRESULTADOS.
    if (kind == QLatin1String(kEventLoaded))
        return kLoaded;
    if (kind == QLatin1String(kEventNote))
        return kNote;
    return {};
}

} // namespace remote
