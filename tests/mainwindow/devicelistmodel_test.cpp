/*
 * Tests DeviceListModel over the device registry of a simulated fleet. The fixture adds two
 * simulated devices, and each test registers them under names and builds the model on m_registry.
 * The tests check that rows, roles, dataChanged signals and deletions follow the registry. They
 * also check that renaming through setData stores a trimmed description of at most 30 characters,
 * and that a device without a channel carries a tooltip. storedName reads the description back
 * from table KV01, so the checks see what was saved rather than what the model shows.
 */
#include "app/devicelistmodel.h"
#include "db/tdmmain.h"
#include "transfer/simfleet.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

using namespace q9;
using app::DeviceListModel;

namespace {

class DeviceListModelTest : public test::SimFleetTest
{
protected:
    void SetUpFleet() override
    {
        // Two simulated devices, one for each registerDevice call in the tests.
        addSimDevice();
        addSimDevice();
    }

    QString storedName(int code)
    {
        const db::QueryResult r =
            dm().OpenQuery(QStringLiteral("SELECT KV01_ST_DESC FROM KV01 WHERE KV01_AT_COD = ?"), {code});
        // Gives an empty string when the query fails or finds no row for the code.
        return r.ok && !r.isEmpty() ? r.text(0, QStringLiteral("KV01_ST_DESC")) : QString();
    }
};

} // namespace

TEST_F(DeviceListModelTest, RowsFollowTheRegistryInItsOrder)
{
    DeviceListModel model(*m_registry);
    // Aborts on any inconsistency between the model's signals and its rows.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int portaria = registerDevice(0, QStringLiteral("Portaria"));
    const int almox = registerDevice(1, QStringLiteral("Almoxarifado"));
    ASSERT_TRUE(portaria && almox);

    ASSERT_EQ(model.rowCount(), 2);
    // Almoxarifado was registered second but sits in row 0, so rows here come out in name order
    // rather than registration order.
    EXPECT_EQ(model.codeAt(0), almox);
    EXPECT_EQ(model.codeAt(1), portaria);
    const QModelIndex first = model.index(0);
    EXPECT_EQ(first.data().toString(), QStringLiteral("Almoxarifado"));
    // The decoration role carries the record's own status image number.
    EXPECT_EQ(first.data(Qt::DecorationRole).toInt(), m_registry->record(almox)->fncImagemStatus());
    EXPECT_EQ(first.data(DeviceListModel::CommTypeRole).toInt(), kernel::ComTcpIp);
    EXPECT_EQ(first.data(DeviceListModel::GroupRole).toString(), QStringLiteral("TcpIp/Zigbee"));

    // Marking Portaria alive must emit exactly one dataChanged, and only for its row (1).
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    m_registry->setAlive(portaria, true);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);

    // Deleting asks for confirmation, and the queued Yes answers that box.
    m_notifier.queueAnswer(core::BoxButton::Yes);
    // ExcluiEquipamentos returns the codes it actually removed. The row count then drops to 1 with
    // Portaria moving up to row 0.
    ASSERT_EQ(m_registry->ExcluiEquipamentos({almox}), QList<int>{almox});
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.codeAt(0), portaria);
}

TEST_F(DeviceListModelTest, RenamingTrimsCutsAndKeepsTheSelectionOnTheDevice)
{
    DeviceListModel model(*m_registry);
    // Aborts on any inconsistency between the model's signals and its rows.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int portaria = registerDevice(0, QStringLiteral("Portaria"));
    const int almox = registerDevice(1, QStringLiteral("Almoxarifado"));
    ASSERT_TRUE(portaria && almox);
    // The persistent index follows the device when a rename moves its row.
    const QPersistentModelIndex selected(model.indexOf(portaria));
    ASSERT_EQ(selected.row(), 1);

    // 40 characters after trimming; 30 are stored, and the name now sorts first.
    const QString longName = QStringLiteral("Acesso ") + QString(33, QLatin1Char('x'));
    ASSERT_TRUE(model.setData(selected, QString(QStringLiteral("  ") + longName + QStringLiteral(" \t"))));
    EXPECT_EQ(storedName(portaria), longName.left(30));
    // "Acesso…" sorts before "Almoxarifado", so the row moves from 1 to 0 and the persistent index
    // goes with it.
    EXPECT_EQ(selected.row(), 0);
    EXPECT_EQ(selected.data().toString(), longName.left(30));
    EXPECT_EQ(model.codeAt(1), almox);
    // An accepted rename shows no message box.
    EXPECT_TRUE(m_notifier.boxes().empty());

    // A name that is only spaces is refused with one WarningOk box, and both the stored and the
    // shown name keep the earlier value.
    EXPECT_FALSE(model.setData(selected, QStringLiteral("   ")));
    ASSERT_EQ(m_notifier.boxes().size(), 1u);
    EXPECT_EQ(m_notifier.boxes().front().text, QStringLiteral("A descrição desejada é inválida"));
    EXPECT_EQ(m_notifier.boxes().front().kind, core::BoxKind::WarningOk);
    EXPECT_EQ(storedName(portaria), longName.left(30));
    EXPECT_EQ(selected.data().toString(), longName.left(30));
}

TEST_F(DeviceListModelTest, ADeviceWhoseChannelWasRefusedSaysSoInTheList)
{
    DeviceListModel model(*m_registry);
    const int portaria = registerDevice(0, QStringLiteral("Portaria"));
    const int almox = registerDevice(1, QStringLiteral("Almoxarifado"));
    ASSERT_TRUE(portaria && almox);
    // With a working channel the tooltip is empty.
    EXPECT_TRUE(model.indexOf(portaria).data(Qt::ToolTipRole).toString().isEmpty());

    // A communication type the device library does not know: no channel.
    ASSERT_TRUE(dm().ExecSQL(QStringLiteral("UPDATE KV01 SET KV01_NR_TIPOCOM = 9 WHERE KV01_AT_COD = ?"), {portaria}).ok);
    // Reloading just this device makes its record pick up the new communication type.
    m_registry->CarregaEquipamentos(portaria);
    ASSERT_FALSE(m_registry->record(portaria)->hasChannel());
    EXPECT_EQ(model.indexOf(portaria).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Falha ao criar o canal de comunicação"));
    // The other device keeps its channel and stays without a tooltip.
    EXPECT_TRUE(model.indexOf(almox).data(Qt::ToolTipRole).toString().isEmpty());
}
