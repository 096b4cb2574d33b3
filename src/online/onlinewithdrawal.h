#pragma once

#include "db/sqlresult.h"
#include "online/onlinerepository.h"
#include "records/tmarcacao.h"

#include <QList>
#include <optional>

namespace q9::online {

// An online punch whose answer never reached its device: what its store
// wrote, to be taken back.
struct PunchToWithdraw
{
    int equip = 0;
    records::TMarcacao marcacao;        // as it was stored
    bool banco = false;                 // a KV22 row was written
    int vaga = 0;                       // the passage slot it took (0: none)
    std::optional<EstadoPessoa> antes;  // the badge's presence before it
};

// The device decides on its own when the program's answer comes too late:
// an on/off device keeps the punch as an offline record, which the next
// collection stores; an online-only one denies it. Either way the punch the
// decision stored was never what happened, so its row goes, its passage
// slot is free again and the person's presence is as it was, unless a
// later punch moved it since.
class OnlineWithdrawal
{
public:
    static QList<db::SqlStatement> statements(const PunchToWithdraw &punch);
};

} // namespace q9::online
