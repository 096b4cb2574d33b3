// "Lista de Usuários - [%s]" over its model, a real database and the emulator, offscreen.
#include "core/paths.h"
#include "db/tdmmain.h"
#include "devicememory.h"
#include "masterdata/listausuariosmodel.h"
#include "masterdata/ui/tfrmlistausuariosmte.h"
#include "transfer/simfleet.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace q9::masterdata;

namespace {

// Pads a number to the 20-digit badge form; for example, badge(3) is seventeen zeros followed by
// "3", which is what the invalid-badge file is compared against.
QString badge(int n)
{
    return QString::number(n).rightJustified(20, QLatin1Char('0'));
}

class UserListWindow : public q9::test::SimFleetTest
{
protected:
    // Adds one emulated device of model ModeloAfd; m_sim keeps its index for reaching the
    // emulator's memory.
    void SetUpFleet() override { m_sim = addSimDevice(q9::kernel::ModeloAfd); }

    // Inserts the employee and, when listed, a KV10 row tying him to m_code, so m_code must be
    // registered first; returns the generated KV02_AT_COD.
    int addEmployee(int number, const QString &name, const QString &pis, bool listed)
    {
        const auto key = dm().InsertReturningKey(
            QStringLiteral("INSERT INTO KV02 (KV02_ST_MATRICULA, KV02_ST_NOME, KV02_ST_PIS) VALUES (?, ?, ?)"),
            {badge(number), name, pis}, QStringLiteral("KV02_AT_COD"));
        EXPECT_TRUE(key.ok);
        if (listed) {
            EXPECT_TRUE(dm().ExecSQL(QStringLiteral("INSERT INTO KV10 (KV10_NR_USER, KV10_NR_EQUIP) VALUES (?, ?)"),
                                     {int(key.value), m_code}));
        }
        return int(key.value);
    }
    // Counts the KV10 rows for m_code, which is the device's list as stored in the database.
    int listedOnDevice()
    {
        return dm().OpenQuery(QStringLiteral("SELECT KV10_NR_USER FROM KV10 WHERE KV10_NR_EQUIP = ?"), {m_code})
            .rowCount();
    }

    int m_sim = -1;
    int m_code = 0;
    // Holds the file the model writes invalid badges to; as a fixture member it outlives the
    // window.
    QTemporaryDir m_dir;
    q9::test::WindowRecorder m_window;
};

TEST_F(UserListWindow, OpensAGroupChecksARowSendsAndAsksBeforeReceiving)
{
    // The device is registered first because the listed employees' KV10 rows need m_code.
    m_code = registerDevice(m_sim, QStringLiteral("REP Portaria"));
    ASSERT_GT(m_code, 0);
    // Ana and "Sem PIS" are on the device's list and Bia and Caio are not; "Sem PIS" carries the
    // all-zero PIS.
    const int ana = addEmployee(1, QStringLiteral("Ana"), QStringLiteral("111111111111"), true);
    addEmployee(2, QStringLiteral("Bia"), QStringLiteral("222222222222"), false);
    addEmployee(3, QStringLiteral("Sem PIS"), QStringLiteral("000000000000"), true);
    const int caio = addEmployee(4, QStringLiteral("Caio"), QStringLiteral("444444444444"), false);

    const QString invalid = m_dir.filePath(QStringLiteral("invalidos.txt"));
    ListaUsuariosModel model(*m_registry, m_kernel, *m_pool, dm(), m_code, invalid);
    model.setTransferWindow(&m_window);
    ui::TfrmListaUsuariosMTE window(model);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Lista de Usuários - [REP Portaria]"));
    auto *groups = window.findChild<QListWidget *>(QStringLiteral("lvGrupos"));
    auto *view = window.findChild<QTableView *>(QStringLiteral("lvUsuarios"));
    auto *abrir = window.findChild<QPushButton *>(QStringLiteral("btnAbrir"));
    auto *enviar = window.findChild<QPushButton *>(QStringLiteral("btnEnviar"));
    auto *receber = window.findChild<QPushButton *>(QStringLiteral("btnReceber"));
    auto *status = window.findChild<QLabel *>(QStringLiteral("status"));
    ASSERT_TRUE(groups && view && abrir && enviar && receber && status);
    // Two groups; row 1 is the one that holds every badge.
    ASSERT_EQ(groups->count(), 2);
    EXPECT_EQ(groups->item(1)->text(), QStringLiteral("Todas as Matrículas"));

    // The employee without PIS is left out, named in the file and a balloon.
    groups->setCurrentRow(1);
    // Opening runs in the background, so the wait below lasts until three rows (Ana, Bia, Caio)
    // are loaded and the model is idle.
    abrir->click();
    QAbstractItemModel *rows = view->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->rowCount() == 3 && !model.ocupado(); }, 10000));
    EXPECT_EQ(rows->index(0, 0).data().toString(), QStringLiteral("Ana"));
    EXPECT_EQ(rows->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Bia is unlisted and unchecked, which the operation column shows as "Exclusão".
    EXPECT_EQ(rows->index(1, 4).data().toString(), QStringLiteral("Exclusão"));
    QFile file(invalid);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().trimmed(), badge(3).toUtf8());
    ASSERT_EQ(m_notifier.balloons().size(), 1u);

    // Checking Bia writes his membership and makes him an inclusion.
    ASSERT_TRUE(rows->setData(rows->index(1, 0), int(Qt::Checked), Qt::CheckStateRole));
    // The setData call writes the KV10 row at once: Ana, "Sem PIS" and Bia make three.
    EXPECT_EQ(listedOnDevice(), 3);
    EXPECT_EQ(rows->index(1, 4).data().toString(), QStringLiteral("Adição"));

    // Ana is unchecked and checked again before the send; the send then leaves two users, Ana and
    // Bia, in the emulator's memory.
    rows->setData(rows->index(0, 0), int(Qt::Unchecked), Qt::CheckStateRole);
    rows->setData(rows->index(0, 0), int(Qt::Checked), Qt::CheckStateRole);
    enviar->click();
    // The wait lasts until the model is idle and the status no longer begins with "Env", meaning
    // the send's progress lines have ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.ocupado() && !status->text().startsWith(QStringLiteral("Env")); },
                                15000));
    EXPECT_EQ(status->text(), QStringLiteral("Sucesso para enviar lista de usuários"));
    int held = 0;
    m_server.withMemory(m_sim, [&](q9::sim::DeviceMemory &m) { held = int(m.usuarios().size()); });
    EXPECT_EQ(held, 2);

    // A device user with Caio's badge and an unknown PIS: the question comes,
    // No keeps Caio, and the device's list here is what it still holds.
    m_server.withMemory(m_sim, [](q9::sim::DeviceMemory &m) {
        m.EnviaUsuario({QStringLiteral("4"), QStringLiteral("999999999999"), QStringLiteral("Intruso"), false, 0});
    });
    // No answers the question about the device user who carries Caio's badge 4, so Caio's record
    // stays as it was.
    m_notifier.queueAnswer(q9::core::BoxButton::No);
    receber->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_notifier.boxes().empty() && !model.ocupado(); }, 15000));
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    // The question names the padded badge, then Caio with his PIS in its formatted form.
    EXPECT_TRUE(m_notifier.boxes()[0].text.startsWith(
        QStringLiteral("Já exite um usuário cadastrado com a matrícula %1\rCaio - 4444.44444.44/4").arg(badge(4))));
    EXPECT_EQ(dm().OpenQuery(QStringLiteral("SELECT KV02_ST_NOME FROM KV02 WHERE KV02_AT_COD = ?"), {caio})
                  .text(0, QStringLiteral("KV02_ST_NOME")),
              QStringLiteral("Caio"));
    EXPECT_EQ(dm().OpenQuery(QStringLiteral("SELECT KV02_AT_COD FROM KV02 WHERE KV02_ST_MATRICULA = ?"), {badge(1)})
                  .integer(0, QStringLiteral("KV02_AT_COD")),
              ana);
    // After the receive the table reloads, and the list stored here matches the device: two
    // entries.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->rowCount() == 3 && !model.ocupado(); }, 10000));
    EXPECT_EQ(listedOnDevice(), 2);

    // "Selecionar Todos" checks every row, and unchecks them once all are.
    auto *todos = window.findChild<QPushButton *>(QStringLiteral("btnSelecionarTodos"));
    ASSERT_TRUE(todos);
    // The first click checks and writes all three rows; the second click, with all of them
    // checked, unchecks every row and clears the list.
    todos->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.ocupado(); }, 10000));
    EXPECT_EQ(listedOnDevice(), 3);
    EXPECT_EQ(status->text(), QStringLiteral("Concluído"));
    todos->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.ocupado(); }, 10000));
    EXPECT_EQ(listedOnDevice(), 0);
    EXPECT_EQ(rows->index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
