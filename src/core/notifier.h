#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace q9::core {

// Message box kinds of the program: the icon and the buttons a question offers.
enum class BoxKind {
    InfoOk = 0,
    InfoYesNo = 1,
    WarningYesNo = 2,
    WarningYesNoDefaultNo = 3,
    InfoYesNoCancel = 4,
    WarningOk = 5,
    ErrorOk = 6,
};

enum class BoxButton { Ok, Yes, No, Cancel };

enum class BalloonKind { None = 0, Info = 1, Warning = 2, Error = 3 };

// What a click on a balloon does; empty when the balloon only informs.
using BalloonClick = std::function<void()>;

// The button a box takes when nobody can answer it (service mode): No for
// the questions, OK for the notices.
BoxButton defaultButton(BoxKind kind);

// How the core reaches the person in front of the program: message boxes,
// input boxes, tray balloons. The desktop shows them, the service logs them,
// tests script them.
//
// message, balloon and input take the program's Portuguese texts and
// translate them here, once. A text that is already translated and filled
// (a count, a device name, an address) goes to the show* calls, which show it
// as it is: looked up again it would not be found, and the language engine
// would add it to the user's language file as a new row.
class Notifier
{
public:
    virtual ~Notifier() = default;

    BoxButton message(const QString &text, BoxKind kind);
    // The title is usually a device's name: pass it to showBalloon.
    void balloon(const QString &title, const QString &text, BalloonKind kind, int seconds,
                 BalloonClick onClick = {});
    // std::nullopt when the user cancelled.
    std::optional<QString> input(const QString &caption, const QString &prompt, const QString &initial);
    // A selection box: the index of the item chosen, std::nullopt when cancelled.
    std::optional<int> choice(const QString &caption, const QString &prompt, const QStringList &items);

    virtual BoxButton showMessage(const QString &shown, BoxKind kind) = 0;
    // onClick runs on the GUI thread when the balloon is clicked.
    virtual void showBalloon(const QString &title, const QString &shown, BalloonKind kind,
                             int seconds, BalloonClick onClick = {}) = 0;
    virtual std::optional<QString> showInput(const QString &caption, const QString &prompt,
                                             const QString &initial) = 0;
    // Nobody to ask by default: the selection is cancelled.
    virtual std::optional<int> showChoice(const QString &caption, const QString &prompt, const QStringList &items);

    // The installed notifier (a headless one until something else is installed).
    static Notifier &instance();
    // Not owned; nullptr restores the headless default.
    static void install(Notifier *notifier);
};

// The program's message box, for one of its Portuguese texts.
BoxButton fncMensagem(const QString &text, BoxKind kind);
// The message box for a text already translated and filled: shown as it is.
BoxButton showMessage(const QString &shown, BoxKind kind);

// Service mode: every box answers its default button, and questions,
// notices and balloons become log lines.
class HeadlessNotifier : public Notifier
{
public:
    using Sink = std::function<void(const QString &)>;
    explicit HeadlessNotifier(Sink sink = {});

    BoxButton showMessage(const QString &shown, BoxKind kind) override;
    // A log line cannot be clicked: onClick never runs.
    void showBalloon(const QString &title, const QString &shown, BalloonKind kind,
                     int seconds, BalloonClick onClick = {}) override;
    std::optional<QString> showInput(const QString &caption, const QString &prompt,
                                     const QString &initial) override;

private:
    void emitLine(const QString &line);
    Sink m_sink;
};

// Tests: answers are queued in advance; every call is recorded with the
// texts it showed.
class ScriptedNotifier : public Notifier
{
public:
    struct Box { QString text; BoxKind kind; };
    struct Balloon
    {
        QString title;
        QString text;
        BalloonKind kind;
        int seconds;
        BalloonClick onClick;   // a test clicks the balloon by calling it
    };

    void queueAnswer(BoxButton button) { m_answers.push_back(button); }
    void queueInput(std::optional<QString> value) { m_inputs.push_back(std::move(value)); }
    void queueChoice(std::optional<int> index) { m_choices.push_back(index); }

    BoxButton showMessage(const QString &shown, BoxKind kind) override;
    void showBalloon(const QString &title, const QString &shown, BalloonKind kind,
                     int seconds, BalloonClick onClick = {}) override;
    std::optional<QString> showInput(const QString &caption, const QString &prompt,
                                     const QString &initial) override;
    // Records the prompt and the items offered.
    std::optional<int> showChoice(const QString &caption, const QString &prompt, const QStringList &items) override;

    const std::vector<Box> &boxes() const { return m_boxes; }
    const std::vector<Balloon> &balloons() const { return m_balloons; }
    QStringList prompts() const { return m_prompts; }
    QStringList choiceItems() const { return m_choiceItems; }
    void clear();

private:
    std::vector<BoxButton> m_answers;
    std::vector<std::optional<QString>> m_inputs;
    std::vector<std::optional<int>> m_choices;
    QStringList m_choiceItems;
    std::vector<Box> m_boxes;
    std::vector<Balloon> m_balloons;
    QStringList m_prompts;
};

} // namespace q9::core
