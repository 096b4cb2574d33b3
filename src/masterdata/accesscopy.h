#pragma once

#include "operations/transfercopy.h"

namespace q9::masterdata {

// The copy work of the kinds whose data live here: activations (the target's
// KV13 rows become the source's, then are sent) and the access list (user
// list and ranges copied, the target's list built and sent). The database
// copy commits only when the target took everything; empty for other kinds.
operations::CopyWork TrabalhoDeCopia(operations::TipoCopia kind);

} // namespace q9::masterdata
