#pragma once
#include "interfaces/remotemethods.h"
#include <QtGlobal>
#include <span>

// What travels in a remote import (docs/protocol.md, "Remote import"): its
// session calls, its bounds, and the events a server sends while it works,
// declared once for the server, the workstation and the docs.
namespace remote {

inline constexpr char kBeginImport[] = "BeginImport";
inline constexpr char kImportPart[] = "ImportPart";
inline constexpr char kRunImport[] = "RunImport";
inline constexpr char kCancelImport[] = "CancelImport";

// The largest book a remote import takes. A workstation refuses a larger
// one before sending anything; a server may take less (its own setting).
inline constexpr qint64 kMaxImportBook = qint64(2) << 30;
// The bytes of a file one ImportPart carries at most: well under the
// request frame's bound (proto::kMaxRequestFrame), so a part never nears it.
inline constexpr qsizetype kMaxImportPart = 256 * 1024;
// A running import sends an event at least this often, so that the
// client's wait for each message never runs out while the server works.
inline constexpr int kImportKeepAliveMs = 5000;

// The kinds of events, each with its fields.
inline constexpr char kEventProgress[] = "progress";
inline constexpr char kEventFinding[] = "finding";
inline constexpr char kEventBook[] = "book";
inline constexpr char kEventLoaded[] = "loaded";
inline constexpr char kEventNote[] = "note";

// ETAPA of a progress event.
inline constexpr char kStageEncoding[] = "codificacao";
inline constexpr char kStageRecords[] = "registros";
inline constexpr char kStageRead[] = "lido";
inline constexpr char kStageReconciling[] = "conferencia";

// RESULTADO of RunImport's reply.
inline constexpr char kOutcomeImported[] = "importado";
inline constexpr char kOutcomeSimulated[] = "simulado";
inline constexpr char kOutcomeRefused[] = "recusado";
inline constexpr char kOutcomeDatabase[] = "banco";
inline constexpr char kOutcomeCancelled[] = "interrompido";

std::span<const ResultField> beginImportFields();
std::span<const ResultField> runImportFields();
// The fields of an event of that kind; empty for a kind not declared.
std::span<const ResultField> eventFields(const QString& kind);

} // namespace remote
