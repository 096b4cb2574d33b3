#pragma once

namespace q9::db {

// The SQL dialect family of the connected engine; every rule that needs
// per-engine SQL asks for this, never for the protocol text.
enum class EngineKind { dbFirebird = 0, dbMySQL = 1, dbMSSQL = 2, dbOracle = 3 };

} // namespace q9::db
