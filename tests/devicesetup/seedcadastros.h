#pragma once

#include "devicesetup/formatlayout.h"

namespace q9::db {
class TdmMain;
}

namespace q9::test {

// A database with something of every kind a format is sized for, for the
// device `deviceCode` (and one activation of another device).
void SeedCadastros(db::TdmMain &dm, int deviceCode);

// What automatic sizing counts in it: 4 functions, 12 holidays, 7
// activations, 30 employees, 5 periods, 3 schedules of at most 4 periods,
// 2 scales the longest of 13 days, 2 messages of at most 2 users.
inline const devicesetup::ContagemSetores kContagemSemeada{4, 0, 0, 12, 7, 30, 5, 3, 4, 2, 13, 2, 2};

} // namespace q9::test
