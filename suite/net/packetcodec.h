#pragma once
// Data packets on the wire: the field list and the rows of a reply
// (docs/protocol.md). The network module's own; not for its users.
#include "suite/core/datapacket.h"
#include "suite/net/cbor.h"

namespace suite::proto {

// The wire name of a field type ("string", "date", ...).
const char* typeName(FieldType t);
void writeRows(QCborStreamWriter& w, const DataPacket& p);
// A packet as a reply carries it; false with in.error set when malformed.
bool readPacket(Reader& in, DataPacket& p);

} // namespace suite::proto
