/*
 * Edits one scale: a description plus a map of stored days, each given a horário by dropping a
 * dragged node. Two tabs choose the target dates. Detalhado toggles single calendar dates kept in
 * m_selecao; Intervalo takes every day from start to end. selectedDates reads whichever tab is
 * current. A drop passes those dates to ScaleStore::Atribui, then reloads m_dias and repaints the
 * calendar. kMaxSpan keeps each selection within kMaxDatas consecutive days, and each stored
 * change emits changed.
 */
#include "masterdata/ui/tfrmescala.h"

#include "core/notifier.h"
#include "core/translate.h"

#include <QCalendarWidget>
#include <QDataStream>
#include <QDateEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <algorithm>

namespace q9::masterdata::ui {

using core::Translate;

namespace {
// Days after the first date that one step may reach.
constexpr int kMaxSpan = ScaleStore::kMaxDatas - 1;
} // namespace

TfrmEscala::TfrmEscala(ScaleStore &store, int escala, QWidget *parent)
    : QWidget(parent, Qt::Window), m_store(store), m_escala(escala)
{
    setObjectName(QStringLiteral("frmEscala"));
    setWindowTitle(Translate(QStringLiteral("Adicionando Escala")));
    // The widget is deleted when closed, including through the Escape shortcut, so callers must
    // not use it after close.
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_descricao = new QLineEdit(this);
    m_descricao->setObjectName(QStringLiteral("edtDescricao"));
    m_descricao->setMaxLength(ScaleStore::kMaxDescricao);
    auto *salvar = new QPushButton(Translate(QStringLiteral("Salvar")), this);
    salvar->setObjectName(QStringLiteral("btnSalvar"));
    top->addWidget(m_descricao);
    top->addWidget(salvar);
    layout->addLayout(top);

    m_pages = new QTabWidget(this);
    auto *detalhado = new QWidget(m_pages);
    auto *dl = new QVBoxLayout(detalhado);
    m_calendar = new QCalendarWidget(detalhado);
    m_calendar->setObjectName(QStringLiteral("calDias"));
    dl->addWidget(m_calendar);
    auto *excluir = new QPushButton(Translate(QStringLiteral("Excluir")), detalhado);
    excluir->setObjectName(QStringLiteral("btnExcluir"));
    dl->addWidget(excluir);
    m_pages->addTab(detalhado, Translate(QStringLiteral("Detalhado")));

    auto *intervalo = new QWidget(m_pages);
    auto *il = new QFormLayout(intervalo);
    m_inicio = new QDateEdit(QDate::currentDate(), intervalo);
    m_inicio->setObjectName(QStringLiteral("edtInicio"));
    m_fim = new QDateEdit(QDate::currentDate(), intervalo);
    m_fim->setObjectName(QStringLiteral("edtTermino"));
    for (QDateEdit *e : {m_inicio, m_fim}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    m_quantos = new QLabel(intervalo);
    m_quantos->setObjectName(QStringLiteral("lbDiasSelecionados"));
    il->addRow(Translate(QStringLiteral("Início")), m_inicio);
    il->addRow(Translate(QStringLiteral("Término")), m_fim);
    il->addRow(m_quantos);
    m_pages->addTab(intervalo, Translate(QStringLiteral("Intervalo")));
    layout->addWidget(m_pages);
    m_status = new QLabel(Translate(QStringLiteral("Selecione os dias e Arraste o horário desejado")), this);
    m_status->setObjectName(QStringLiteral("lbStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    connect(salvar, &QPushButton::clicked, this, &TfrmEscala::salva);
    connect(m_descricao, &QLineEdit::returnPressed, this, &TfrmEscala::salva);
    connect(excluir, &QPushButton::clicked, this, &TfrmEscala::excluiDias);
    connect(m_calendar, &QCalendarWidget::clicked, this, &TfrmEscala::toggleDate);
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, &TfrmEscala::paintSelection);
    connect(m_inicio, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        // Moving the start caps the end at start plus kMaxSpan. QDateEdit pulls a later end back,
        // which emits dateChanged; fimChanged then runs for the new start.
        m_fim->setMaximumDate(d.addDays(kMaxSpan));
        fimChanged();
    });
    connect(m_fim, &QDateEdit::dateChanged, this, &TfrmEscala::fimChanged);
    m_fim->setMaximumDate(m_inicio->date().addDays(kMaxSpan));
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);

    const auto descricao = m_store.Descricao(m_escala);
    m_descricao->setText(descricao.value);
    reloadDays();
    fimChanged();
}

void TfrmEscala::reloadDays()
{
    const auto dias = m_store.Dias(m_escala);
    if (!dias) {
        core::showMessage(Translate(kProblemasBanco) + dias.error, core::BoxKind::ErrorOk);
        return;
    }
    m_dias = dias.value;
    // The calendar reaches 123 days around the stored days.
    if (!m_dias.isEmpty()) {
        // from is the earliest date and to the latest that a kMaxSpan-wide window still containing
        // every stored day can reach.
        const QDate from = m_dias.lastKey().addDays(-kMaxSpan);
        const QDate to = m_dias.firstKey().addDays(kMaxSpan);
        // Stored days further apart than one step leave no common range: keep them all reachable.
        if (from <= to)
            m_calendar->setDateRange(from, to);
        else
            m_calendar->setDateRange(m_dias.firstKey(), m_dias.lastKey());
    }
    paintSelection();
}

void TfrmEscala::paintSelection()
{
    // A null date resets every date format in QCalendarWidget. Stored days are then bolded, and
    // selected days keep that weight with highlight colours on top.
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (auto it = m_dias.cbegin(); it != m_dias.cend(); ++it)
        m_calendar->setDateTextFormat(it.key(), bold);
    for (const QDate &d : std::as_const(m_selecao)) {
        QTextCharFormat f = m_calendar->dateTextFormat(d);
        f.setBackground(palette().highlight());
        f.setForeground(palette().highlightedText());
        m_calendar->setDateTextFormat(d, f);
    }
}

void TfrmEscala::toggleDate(const QDate &date)
{
    // Clicking a selected date deselects it.
    if (m_selecao.remove(date)) {
        paintSelection();
        return;
    }
    QList<QDate> all = selectedDates();
    all << date;
    const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
    // A new date is rejected without a message when it would stretch the selection beyond kMaxSpan
    // days from earliest to latest. With {1 Mar} selected, 1 Mar plus kMaxSpan is accepted and the
    // day after is not.
    if (lo->daysTo(*hi) > kMaxSpan)
        return;
    m_selecao.insert(date);
    paintSelection();
}

QList<QDate> TfrmEscala::selectedDates() const
{
    QList<QDate> out;
    // Tab 0 returns the toggled dates sorted. The interval tab lists every day inclusively, so 1
    // to 3 Mar gives three dates.
    if (m_pages->currentIndex() == 0) {
        out = QList<QDate>(m_selecao.cbegin(), m_selecao.cend());
        std::sort(out.begin(), out.end());
        return out;
    }
    for (QDate d = m_inicio->date(); d <= m_fim->date(); d = d.addDays(1))
        out << d;
    return out;
}

QString TfrmEscala::statusText() const
{
    return m_status->text();
}

void TfrmEscala::showDetalhado(bool on)
{
    // Switching tabs changes which source selectedDates and dropNode use.
    m_pages->setCurrentIndex(on ? 0 : 1);
}

void TfrmEscala::setIntervalo(const QDate &inicio, const QDate &fim)
{
    m_inicio->setDate(inicio);
    m_fim->setDate(fim);
}

void TfrmEscala::fimChanged()
{
    // An end before the start is reset to the start after the warning. setDate re-emits
    // dateChanged, so this runs again with equal dates.
    if (m_fim->date() < m_inicio->date()) {
        core::fncMensagem(QStringLiteral("A data inicial deve ser menor do que a data final."), core::BoxKind::WarningOk);
        m_fim->setDate(m_inicio->date());
    }
    // The count is inclusive: the same start and end give 1.
    m_quantos->setText(Translate(QStringLiteral("Dias selecionados: "))
                       + QString::number(m_inicio->date().daysTo(m_fim->date()) + 1));
}

void TfrmEscala::dropNode(HorarioNodeKind kind, int code)
{
    if (kind != HorarioNodeKind::Horario) {
        m_status->setText(Translate(QStringLiteral("Arraste um horário")));
        return;
    }
    const QList<QDate> datas = selectedDates();
    // An empty list, or one longer than kMaxDatas, only updates the status.
    if (datas.isEmpty() || datas.size() > ScaleStore::kMaxDatas) {
        m_status->setText(Translate(kSelecioneDatas));
        return;
    }
    const bool intervalo = m_pages->currentIndex() == 1;
    // Interval mode asks first, because its confirmation text says every existing day is erased
    // before saving. The same flag is passed to Atribui.
    if (intervalo
        && core::fncMensagem(QStringLiteral("Esta operação apaga todos os dias existentes \rna escala antes de salvar o "
                                            "intervalo\rDeseja continuar?"),
                             core::BoxKind::WarningYesNoDefaultNo)
               != core::BoxButton::Yes)
        return;
    const HorarioOutcome r = m_store.Atribui(m_escala, code, datas, intervalo);
    if (!r)
        core::showMessage(r.shown(), r.kind);
    // Whether or not Atribui succeeded, the selection is cleared, the days are reloaded and
    // changed is emitted.
    m_selecao.clear();
    reloadDays();
    emit changed();
}

void TfrmEscala::excluiDias()
{
    // Only the Detalhado selection is deleted, whichever tab is shown.
    const QList<QDate> datas(m_selecao.cbegin(), m_selecao.cend());
    if (datas.isEmpty())
        return;
    if (const db::ExecResult r = m_store.ExcluiDias(m_escala, datas); !r) {
        core::showMessage(Translate(kProblemasBanco) + r.error, core::BoxKind::ErrorOk);
        return;
    }
    m_status->setText(Translate(QStringLiteral("Horários excluídos")));
    m_selecao.clear();
    reloadDays();
    emit changed();
}

void TfrmEscala::salva()
{
    const HorarioOutcome r = m_store.Renomeia(m_escala, m_descricao->text());
    // changed is emitted only after a successful rename.
    if (!r) {
        core::showMessage(r.shown(), r.kind);
        return;
    }
    emit changed();
}

void TfrmEscala::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry kMimeType are accepted; others are ignored and cannot be dropped.
    if (event->mimeData()->hasFormat(kMimeType))
        event->acceptProposedAction();
}

void TfrmEscala::dropEvent(QDropEvent *event)
{
    QDataStream in(event->mimeData()->data(kMimeType));
    int kind = -1;
    // The payload is read as two ints, kind then code, and must be written in that order.
    int code = 0;
    in >> kind >> code;
    event->acceptProposedAction();
    dropNode(HorarioNodeKind(kind), code);
}

} // namespace q9::masterdata::ui
