#pragma once

#include <functional>

namespace q9::app {

// What the end of the user's session does to the program. A station whose
// program runs as the system service lets the session end without a word;
// otherwise the user, warned by a balloon, decides whether the program ends
// with the session or the log-off is refused.
class LogOffDecision
{
public:
    enum class Outcome {
        Allow,         // the session ends; the program is left alone
        CloseAndAllow, // the program ends first ("Fechar"), then the session
        Refuse,        // the session stays
    };

    // startMode: TStartQ9::ServiceStart. mayAsk: whether the session lets
    // the program ask now; when it does not, nobody can answer and the
    // session ends as it would without the program.
    static Outcome decide(int startMode, const std::function<bool()> &mayAsk);
};

} // namespace q9::app
