/*
 * Lets a service-started program allow log-off silently; otherwise it warns by balloon and asks
 * the user, turning Yes into closing first and any other answer into refusal.
 */
#include "app/logoffdecision.h"

#include "core/notifier.h"

namespace q9::app {

LogOffDecision::Outcome LogOffDecision::decide(int startMode, const std::function<bool()> &mayAsk)
{
    // mayAsk is not called when startMode is 2.
    if (startMode == 2 || !mayAsk())
        return Outcome::Allow;
    core::Notifier::instance().balloon(QString(), QStringLiteral("Autorização para encerrar a sessão."),
                                       core::BalloonKind::Warning, 10);
    // Two blanks before "Q9", as the text has always read.
    const core::BoxButton answer =
        core::fncMensagem(QStringLiteral("Deseja finalizar o Velmar Configurações  Q9?"), core::BoxKind::InfoYesNo);
    return answer == core::BoxButton::Yes ? Outcome::CloseAndAllow : Outcome::Refuse;
}

} // namespace q9::app
