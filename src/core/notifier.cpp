/*
 * Routes the core's message boxes, balloons, input prompts and selection prompts to whichever
 * Notifier is installed, falling back to a process-wide HeadlessNotifier. The non-virtual message,
 * balloon, input and choice translate their texts once and pass them to the virtual show* calls.
 * HeadlessNotifier turns those calls into log lines with default answers. ScriptedNotifier records
 * each call and replays answers queued by tests.
 */
#include "core/notifier.h"

#include "core/errorlog.h"
#include "core/translate.h"

#include <QAtomicPointer>

namespace q9::core {

namespace {
// Null until install runs. The acquire load in instance pairs with the release store in install,
// so a notifier built on one thread is seen complete on another.
QAtomicPointer<Notifier> g_installed;

HeadlessNotifier &fallback()
{
    // Built on first use with no sink, so its lines go to LogText.
    static HeadlessNotifier notifier;
    return notifier;
}
} // namespace

BoxButton defaultButton(BoxKind kind)
{
    switch (kind) {
    case BoxKind::InfoYesNo:
    case BoxKind::WarningYesNo:
    case BoxKind::WarningYesNoDefaultNo:
    case BoxKind::InfoYesNoCancel:
        // Every question kind defaults to No, so an unattended run declines; InfoOk, WarningOk,
        // ErrorOk and any other value get Ok.
        return BoxButton::No;
    default:
        return BoxButton::Ok;
    }
}

Notifier &Notifier::instance()
{
    Notifier *n = g_installed.loadAcquire();
    // The installed pointer is not owned: it must stay alive until install(nullptr) or another
    // install replaces it.
    return n ? *n : static_cast<Notifier &>(fallback());
}

void Notifier::install(Notifier *notifier)
{
    g_installed.storeRelease(notifier);
}

BoxButton Notifier::message(const QString &text, BoxKind kind)
{
    return showMessage(Translate(text), kind);
}

void Notifier::balloon(const QString &title, const QString &text, BalloonKind kind, int seconds,
                       BalloonClick onClick)
{
    // Both title and text are translated here; a device name as title belongs in showBalloon,
    // which shows it as it is.
    showBalloon(Translate(title), Translate(text), kind, seconds, std::move(onClick));
}

std::optional<QString> Notifier::input(const QString &caption, const QString &prompt,
                                       const QString &initial)
{
    return showInput(Translate(caption), Translate(prompt), initial);
}

std::optional<int> Notifier::choice(const QString &caption, const QString &prompt, const QStringList &items)
{
    QStringList shown;
    // Items are translated one by one in order, so the returned index points at the same entry in
    // items and in the list shown.
    for (const QString &item : items)
        shown << Translate(item);
    return showChoice(Translate(caption), Translate(prompt), shown);
}

std::optional<int> Notifier::showChoice(const QString &, const QString &, const QStringList &)
{
    // With no one to ask, the choice counts as cancelled.
    return std::nullopt;
}

BoxButton fncMensagem(const QString &text, BoxKind kind)
{
    return Notifier::instance().message(text, kind);
}

BoxButton showMessage(const QString &shown, BoxKind kind)
{
    return Notifier::instance().showMessage(shown, kind);
}

HeadlessNotifier::HeadlessNotifier(Sink sink) : m_sink(std::move(sink)) {}

void HeadlessNotifier::emitLine(const QString &line)
{
    if (m_sink)
        m_sink(line);
    else
        LogText(line);
}

BoxButton HeadlessNotifier::showMessage(const QString &shown, BoxKind kind)
{
    const BoxButton answer = defaultButton(kind);
    // defaultButton yields only No or Ok, so each line ends " [No]" or " [OK]".
    const QString answerText = answer == BoxButton::No ? QStringLiteral("No") : QStringLiteral("OK");
    emitLine(shown + QStringLiteral(" [") + answerText + QLatin1Char(']'));
    return answer;
}

void HeadlessNotifier::showBalloon(const QString &title, const QString &shown, BalloonKind, int,
                                   BalloonClick)
{
    // An empty title gives the text alone; otherwise the line is "title: text".
    emitLine(title.isEmpty() ? shown : title + QStringLiteral(": ") + shown);
}

std::optional<QString> HeadlessNotifier::showInput(const QString &caption, const QString &prompt,
                                                   const QString &)
{
    // Input is always refused: the caller gets std::nullopt, as if the user cancelled.
    emitLine(caption + QStringLiteral(": ") + prompt + QStringLiteral(" [cancelled]"));
    return std::nullopt;
}

BoxButton ScriptedNotifier::showMessage(const QString &shown, BoxKind kind)
{
    m_boxes.push_back({shown, kind});
    // With no queued answer a box takes its default button, so a test queues only the answers that
    // matter.
    if (m_answers.empty())
        return defaultButton(kind);
    const BoxButton answer = m_answers.front();
    // Answers are consumed first in, first out, one per box.
    m_answers.erase(m_answers.begin());
    return answer;
}

void ScriptedNotifier::showBalloon(const QString &title, const QString &shown, BalloonKind kind,
                                   int seconds, BalloonClick onClick)
{
    m_balloons.push_back({title, shown, kind, seconds, std::move(onClick)});
}

std::optional<QString> ScriptedNotifier::showInput(const QString &, const QString &prompt,
                                                   const QString &)
{
    m_prompts << prompt;
    // An empty queue reads as cancel; a queued std::nullopt also cancels but uses up its place.
    if (m_inputs.empty())
        return std::nullopt;
    auto value = m_inputs.front();
    m_inputs.erase(m_inputs.begin());
    return value;
}

std::optional<int> ScriptedNotifier::showChoice(const QString &, const QString &prompt, const QStringList &items)
{
    m_prompts << prompt;
    // Only the items of the latest call are kept.
    m_choiceItems = items;
    if (m_choices.empty())
        return std::nullopt;
    const auto index = m_choices.front();
    m_choices.erase(m_choices.begin());
    return index;
}

void ScriptedNotifier::clear()
{
    m_choices.clear();
    m_choiceItems.clear();
    m_answers.clear();
    m_inputs.clear();
    m_boxes.clear();
    m_balloons.clear();
    m_prompts.clear();
}

} // namespace q9::core
