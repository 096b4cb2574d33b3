#pragma once

#include <QString>

namespace q9::sim {

class SimServer;

// One line of the q9sim control channel (its standard input), so demos and
// scripts can drive the devices of a running process:
//   online DEV BADGE [ORIGIN [FLAG [CONTROLLER]]]   a badge/finger/keyboard request
//   punch DEV BADGE                                 an offline punch stored on the device
//   finger DEV REGISTRATION FINGER                  a synthetic finger on the reader
//   status DEV ID STATUS                            EvStatus
//   waiting DEV                                     EvExistOff
//   fault DEV drop|delay|refuse|disconnect|slow [OPCODE [COUNT [ARG [AFTER]]]]
//   clear DEV                                       removes the device's faults
//   records DEV                                     the number of records stored
//   answers DEV                                     the online answers the device took
// DEV is the device's index or name; OPCODE is a number (0x… allowed) or 0
// for any request; ARG is milliseconds (delay), the status (refuse) or bytes
// per second (slow); AFTER lets that many matching requests through first.
// Returns "ok", a value, or "erro: …".
class SimCommand
{
public:
    static QString execute(SimServer &server, const QString &line);
};

} // namespace q9::sim
