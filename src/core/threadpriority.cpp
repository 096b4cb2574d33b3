/*
 * Sets the calling thread's nice value: -10 for decisions, 10 otherwise.
 */
#include "core/threadpriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace q9::core {

void setThreadRole(ThreadRole role)
{
    ::setpriority(PRIO_PROCESS, ::gettid(), role == ThreadRole::Decisao ? -10 : 10);
}

} // namespace q9::core
