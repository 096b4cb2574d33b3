#pragma once

#include "db/schema/dbresult.h"

#include <QList>
#include <functional>

namespace q9::db {

class UpgradeActions;

// One step of the chain: from one schema version to the next. Its actions run
// in order; each can be run again after a crash at any point.
struct UpgradeStep
{
    using Action = std::function<DbResult(UpgradeActions &)>;

    int from = 0;
    int to = 0;
    QList<Action> actions;
};

// The Firebird steps from 7000 to 7076, in order.
class UpgradeSteps
{
public:
    static const QList<UpgradeStep> &all();
    static const UpgradeStep *from(int version); // nullptr outside the chain
    static constexpr int kFirst = 7000;
    static constexpr int kLast = 7076;
};

} // namespace q9::db
