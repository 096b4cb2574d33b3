#pragma once

namespace q9::core {

// How the calling thread competes for the processor. Online decisions come
// before everything else (a late answer is a queue at the turnstile); bulk
// work (collections, transfers) comes after the rest. Qt's thread
// priorities do not move a normal Linux thread; its nice value does.
enum class ThreadRole { Decisao, SegundoPlano };

// Best effort: raising a thread above the default needs a right a service
// can be given; without it the thread keeps the default.
void setThreadRole(ThreadRole role);

} // namespace q9::core
