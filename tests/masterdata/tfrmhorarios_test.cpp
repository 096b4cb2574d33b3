// "Horários e Períodos" and its editors over the schedule stores and a real
// database, on the offscreen platform.
#include "device/devicetesthelpers.h"
#include "masterdata/ui/tfrmaddhorario.h"
#include "masterdata/ui/tfrmaddperiodo.h"
#include "masterdata/ui/tfrmescala.h"
#include "masterdata/ui/tfrmhorarios.h"
#include "wizard/notifiertest.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace q9::masterdata;
using q9::core::BoxButton;
using q9::test::countAll;

namespace {

class HorariosWindow : public q9::test::NotifierDatabaseTest
{
protected:
    // Collects the column-0 text of each top-level item in tree order, so a test can compare the
    // whole list of roots, schedules and scales alike, in one check.
    QStringList rootTexts(QTreeWidget *tree)
    {
        QStringList out;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            out << tree->topLevelItem(i)->text(0);
        return out;
    }
};

TEST_F(HorariosWindow, CreatesSchedulesAndDeletesThemWithTheirBalloon)
{
    // The body returns at once when the fixture reports a skip, so none of the steps below run in
    // that case; each test repeats this guard.
    if (IsSkipped())
        return;
    ui::TfrmHorarios window(dm());
    QTreeWidget *tree = window.tree();

    // novoHorario takes its description from the next queued input; the first "Manhã" is created
    // and answered with one box telling the user to edit the schedule before adding periods.
    m_notifier.queueInput(QStringLiteral("Manhã"));
    window.novoHorario();
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes()[0].text, QStringLiteral("Horário criado.\rAltere o horário para inserir períodos."));
    // The same description a second time is refused with the kHorarioExistente box, which is why
    // the box count grows to two.
    m_notifier.queueInput(QStringLiteral("Manhã"));
    window.novoHorario();
    ASSERT_EQ(m_notifier.boxes().size(), 2u);
    EXPECT_EQ(m_notifier.boxes()[1].text, kHorarioExistente);
    // A blank description is reported in the window's status text as kDescricaoHorarioInvalida.
    m_notifier.queueInput(QStringLiteral("  "));
    window.novoHorario();
    EXPECT_EQ(window.statusText(), kDescricaoHorarioInvalida);
    // novaEscala reads its name from the queued input in the same way; the scale becomes a second
    // root after "Manhã", as rootTexts then shows.
    m_notifier.queueInput(QStringLiteral("Turno"));
    window.novaEscala();
    EXPECT_EQ(rootTexts(tree), (QStringList{QStringLiteral("Manhã"), QStringLiteral("Turno")}));

    // Search and delete the schedule: the users of it are told they are denied now.
    m_notifier.queueInput(QStringLiteral("manh"));
    // The lower-case "manh" still finds "Manhã", so the search ignores case; it selects the first
    // root and the status says F3 continues the search.
    window.procura();
    ASSERT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_EQ(window.statusText(), QStringLiteral("Pressione F3 para continuar a busca por manh."));
    // The queued Yes answers the delete confirmation; afterwards no KV11 rows remain, one balloon
    // warns about the access lists and only "Turno" is left in the tree.
    m_notifier.queueAnswer(BoxButton::Yes);
    window.exclui();
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV11")), 0);
    ASSERT_EQ(m_notifier.balloons().size(), 1u);
    EXPECT_EQ(m_notifier.balloons()[0].text,
              QStringLiteral("Os usuários que utilizavam o horário excluído estão agora com o acesso negado na lista "
                             "de acesso."));
    EXPECT_EQ(rootTexts(tree), QStringList{QStringLiteral("Turno")});
}

TEST_F(HorariosWindow, PeriodEditorKeepsOkDisabledWithItsReasonAndSplitsOnOk)
{
    if (IsSkipped())
        return;
    // The schedule and a 09:00–10:00 period on day "1" are built straight through the store, so
    // the editors below open on existing data.
    ScheduleStore store(dm());
    const HorarioOutcome h = store.NovoHorario(QStringLiteral("Noite"));
    const HorarioOutcome p = store.SalvaPeriodo({false, QTime(9, 0), QTime(10, 0), "1"}, 0, h.code);
    ASSERT_TRUE(h.ok && p.ok);
    {
        // Opening the editor with the period's code loads its input back (days "1") with OK
        // enabled; the inner block destroys this editor before the next one is made.
        ui::TfrmAddPeriodo edit(store, p.code, h.code);
        auto *ok = edit.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        auto *status = edit.findChild<QLabel *>(QStringLiteral("lbStatus"));
        EXPECT_EQ(edit.input().dias, QStringLiteral("1"));
        EXPECT_TRUE(ok->isEnabled());
        // Stretching the period to 09:00–13:30 disables OK and puts kMaximoEdicao in lbStatus, so
        // the limit is enforced while the input changes, before any accept.
        edit.setInput({false, QTime(9, 0), QTime(13, 30), "1"});
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_EQ(status->text(), kMaximoEdicao);
    }
    // A new period (code 0) from 22:00 to 02:00 crosses midnight; accept splits it into
    // 22:00–23:59 on day "1" and 00:00–02:00 on the next day, shown as "Seg" and "Ter".
    ui::TfrmAddPeriodo novo(store, 0, h.code);
    novo.setInput({false, QTime(22, 0), QTime(2, 0), "1"});
    novo.accept();
    EXPECT_EQ(novo.result(), QDialog::Accepted);
    ui::TfrmHorarios window(dm());
    QTreeWidgetItem *noite = window.tree()->topLevelItem(0);
    ASSERT_TRUE(noite);
    // Three children, ordered by start time: the 00:00 half first, the existing 09:00 period in
    // the middle and the 22:00 half last.
    ASSERT_EQ(noite->childCount(), 3);
    EXPECT_EQ(noite->child(0)->text(0), QStringLiteral("00:00 - 02:00 - Ter"));
    EXPECT_EQ(noite->child(2)->text(0), QStringLiteral("22:00 - 23:59 - Seg"));

    // The same split again: refused with its warning, the editor stays open.
    ui::TfrmAddPeriodo again(store, 0, h.code);
    // Entering the same crossing period again hits kPeriodoRegistrado; the dialog is not accepted
    // and the KV15 count stays at three.
    again.setInput({false, QTime(22, 0), QTime(2, 0), "1"});
    again.accept();
    EXPECT_NE(again.result(), QDialog::Accepted);
    ASSERT_FALSE(m_notifier.boxes().empty());
    EXPECT_EQ(m_notifier.boxes().back().text, kPeriodoRegistrado);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV15")), 3);
}

TEST_F(HorariosWindow, AScheduleDroppedOnTheScaleEditorFillsTheSelectedDates)
{
    if (IsSkipped())
        return;
    ScheduleStore horarios(dm());
    ScaleStore escalas(dm());
    const HorarioOutcome h = horarios.NovoHorario(QStringLiteral("Manhã"));
    const HorarioOutcome e = escalas.NovaEscala(QStringLiteral("Turno"));
    ASSERT_TRUE(h.ok && e.ok);
    // "Turno" is the second root, so selecting topLevelItem(1) and calling altera opens the scale
    // editor for it.
    ui::TfrmHorarios window(dm());
    window.show();
    QTreeWidget *tree = window.tree();
    tree->setCurrentItem(tree->topLevelItem(1));
    window.altera();
    ui::TfrmEscala *editor = window.scaleEditor();
    ASSERT_TRUE(editor);
    // The editor is placed flush against the window: its x is one past the right edge of the
    // window's frame.
    EXPECT_EQ(editor->pos().x(), window.frameGeometry().right() + 1);

    editor->showDetalhado(true);
    // In detailed mode, a schedule dropped before any date is chosen only sets kSelecioneDatas in
    // the status and writes nothing.
    editor->dropNode(HorarioNodeKind::Horario, h.code);
    EXPECT_EQ(editor->statusText(), kSelecioneDatas);
    editor->toggleDate(QDate(2024, 5, 6));
    editor->toggleDate(QDate(2024, 5, 8));
    editor->toggleDate(QDate(2024, 9, 7));   // 124 days after the first: out of one step
    // Dropping a scale node instead of a schedule is refused with "Arraste um horário".
    editor->dropNode(HorarioNodeKind::Escala, e.code);
    EXPECT_EQ(editor->statusText(), QStringLiteral("Arraste um horário"));
    // This schedule drop writes KV24 rows only for 6 and 8 May; the scale then starts on
    // 06/05/2024, so 8 May is its third day, "003° Dia".
    editor->dropNode(HorarioNodeKind::Horario, h.code);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV24")), 2);
    QTreeWidgetItem *turno = tree->topLevelItem(1);
    EXPECT_EQ(turno->text(0), QStringLiteral("Turno - Ínicio: 06/05/2024"));
    ASSERT_EQ(turno->childCount(), 2);
    EXPECT_EQ(turno->child(1)->text(0), QStringLiteral("003° Dia - 08/05/2024 - Manhã"));

    // An interval replaces the scale only when the user agrees.
    editor->showDetalhado(false);
    // In interval mode, 1 to 10 June is ten days; the No answer keeps the two existing rows, and
    // the Yes answer replaces them with ten.
    editor->setIntervalo(QDate(2024, 6, 1), QDate(2024, 6, 10));
    m_notifier.queueAnswer(BoxButton::No);
    editor->dropNode(HorarioNodeKind::Horario, h.code);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV24")), 2);
    m_notifier.queueAnswer(BoxButton::Yes);
    editor->dropNode(HorarioNodeKind::Horario, h.code);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV24")), 10);

    window.close();
    // Closing the tree closes the editor beside it.
    ASSERT_TRUE(window.scaleEditor());
    EXPECT_FALSE(window.scaleEditor()->isVisible());
}

TEST_F(HorariosWindow, ScheduleEditorLinksOnCheckAndUndoesThe128thCheck)
{
    if (IsSkipped())
        return;
    // Builds 128 one-minute periods two minutes apart on day "2" (0:00, 0:02, and so on up to
    // 4:14), so each one is distinct and the list holds 128 entries.
    ScheduleStore store(dm());
    const HorarioOutcome h = store.NovoHorario(QStringLiteral("Cheio"));
    ASSERT_TRUE(h.ok);
    for (int i = 0; i < 128; ++i) {
        const QTime inicio = QTime(0, 0).addSecs(i * 120);
        ASSERT_TRUE(store.SalvaPeriodo({false, inicio, inicio.addSecs(60), "2"}, 0, 0).ok);
    }
    ui::TfrmAddHorario editor(store, h.code);
    auto *lista = editor.findChild<QListWidget *>(QStringLiteral("lstPeriodos"));
    auto *descricao = editor.findChild<QLineEdit *>(QStringLiteral("edtDescricao"));
    auto *grupo = editor.findChild<QGroupBox *>();
    ASSERT_TRUE(lista && descricao && grupo);
    ASSERT_EQ(lista->count(), 128);
    EXPECT_EQ(descricao->text(), QStringLiteral("Cheio"));
    // Each check links its period at once, giving 127 KV09 rows without any save step.
    for (int i = 0; i < 127; ++i)
        lista->item(i)->setCheckState(Qt::Checked);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV09")), 127);
    // The 128th check is reverted to Unchecked with kQuantidadePeriodosInvalida and adds no row,
    // so 127 is the most links a schedule gets here.
    lista->item(127)->setCheckState(Qt::Checked);
    EXPECT_EQ(lista->item(127)->checkState(), Qt::Unchecked);
    ASSERT_FALSE(m_notifier.boxes().empty());
    EXPECT_EQ(m_notifier.boxes().back().text, kQuantidadePeriodosInvalida);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV09")), 127);
    // Unchecking removes its link at once, leaving 126 rows.
    lista->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(countAll(dm(), QStringLiteral("KV09")), 126);

    // Without a description nothing of the schedule can be changed.
    descricao->clear();
    // Clearing the description disables the group box, so nothing in the schedule can be changed.
    EXPECT_FALSE(grupo->isEnabled());
}

} // namespace

int main(int argc, char **argv)
{
    // The QApplication must exist before any widget a test builds, so it is created before the
    // tests run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
