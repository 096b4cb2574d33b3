#pragma once

#include "db/sqlresult.h"
#include "kernel/records.h"

namespace q9::db {
class TdmMain;
}

namespace q9::config {

// The device configuration as stored: identity in KV01, settings in the
// device's KV21 row. Every store is one transaction; every read says whether
// it failed, so nobody takes a failure for a missing row.

// Builds the configuration from the database. A missing KV21 row is inserted
// with the column defaults and linked in one transaction, then read once.
db::ReadResult<kernel::SConfiguracao> CarregaConfiguracao(db::TdmMain &dm, int deviceCode);

// Writes the identity part to KV01 (confirming the device) and the settings to
// KV21, in one transaction. Not written: KV21_BL_FAIXA, KV21_NR_RESET, the
// employer link and the biometric settings.
db::ExecResult GravaConfiguracao(db::TdmMain &dm, int deviceCode, const kernel::SConfiguracao &cfg);

// GravaConfiguracao, then the configuration as the database now holds it.
db::ReadResult<kernel::SConfiguracao> AtualizaConfiguracao(db::TdmMain &dm, int deviceCode,
                                                           const kernel::SConfiguracao &cfg);

// The stored badge-range flag, which the device does not report.
db::ReadResult<bool> CarregaFaixa(db::TdmMain &dm, int deviceCode);

// Biometric settings in the device's KV06 row: SConfigBio for types 0 and 1,
// SConfigBioEx for type 3.
struct ConfigBio
{
    kernel::SConfigBio bio;
    kernel::SConfigBioEx bioEx;
};
bool usaConfigBio(int biometria);     // types 0 and 1
bool usaConfigBioEx(int biometria);   // type 3

// Reads the row the device points to; noRow when it has none.
db::ReadResult<ConfigBio> CarregaConfigBio(db::TdmMain &dm, int deviceCode);
// Writes the settings of the device's biometric type (types 0, 1 and 3; others
// write nothing and succeed). A missing KV06 row is created in the same transaction.
db::ExecResult GravaConfigBio(db::TdmMain &dm, int deviceCode, int biometria, const ConfigBio &values);

} // namespace q9::config
