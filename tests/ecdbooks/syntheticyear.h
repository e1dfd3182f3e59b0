#pragma once
#include "importer/ecdrecords.h"

namespace ecdtest {

// A consistent year (2025) of `postings` postings, two an entry, on 160
// analytic accounts of four natures and ten cost centres, with its I155 and
// one I350, handed over as records (no file is written or read) in the order
// of a book, ending with endOfFile(). The same on every call.
void feedSyntheticYear(importer::EcdHandler& handler, int postings);

} // namespace ecdtest
