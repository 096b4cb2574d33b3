// The layout editor, the output configurations and the export wizard on the
// offscreen platform, over a real database where they need one.
#include "core/notifier.h"
#include "db/tdmmain.h"
#include "device/devicetesthelpers.h"
#include "operations/operationpool.h"
#include "records/outputconfigstore.h"
#include "records/tvq9layout.h"
#include "records/ui/tfrmarqsaida.h"
#include "records/ui/tfrmlayouts.h"
#include "records/ui/tfrmwizexportdbregs.h"
#include "recordsout/outputconfigrow.h"
#include "support/testdatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace q9::records;

namespace {

// Message boxes go to a scripted notifier, which records their texts and answers with queued
// buttons. The layout file holds the defaults; the output path is not created.
class WindowTest : public q9::test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Installed before the skip check, so even a skipped test has the notifier that TearDown
        // removes.
        q9::core::Notifier::install(&m_notifier);
        if (IsSkipped())
            return;
        m_layout = database().env().path(QStringLiteral("saida.layQ9"));
        ASSERT_TRUE(TVQ9Layout::SaveLayout(m_layout, LayoutRecord::Defaults()));
        m_output = database().env().path(QStringLiteral("Registros.txt"));
    }
    void TearDown() override
    {
        // Removed before the base tear-down, because m_notifier dies with the fixture and must not
        // stay installed.
        q9::core::Notifier::install(nullptr);
        DatabaseTest::TearDown();
    }

    int addConfig(const QString &description, const QString &layout)
    {
        return q9::test::insertOutputConfig(dm(), description, m_output, layout, TConfigSaida::TipoTodos);
    }

    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto &b : m_notifier.boxes())
            texts << b.text;
        return texts;
    }

    q9::core::ScriptedNotifier m_notifier;
    QString m_layout;
    QString m_output;
};

template <typename T>
T *child(QWidget &w, const char *name)
{
    // A missing control is reported by name, but null is still returned, so each test asserts all
    // its controls together before using any.
    T *c = w.findChild<T *>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

} // namespace

TEST_F(WindowTest, LayoutEditorEditsThroughItsControlsAndSaves)
{
    if (IsSkipped())
        return;
    const QString path = database().env().path(QStringLiteral("novo.layQ9"));
    ui::TfrmLayouts window;
    window.show();
    window.newFile(path);
    EXPECT_FALSE(QFileInfo::exists(path)) << "nothing is written before a save";
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Layouts de Saída - [novo.layQ9]"));
    auto *campos = child<QTreeWidget>(window, "lvCampos");
    auto *ordem = child<QSpinBox>(window, "speOrdem");
    auto *tamanho = child<QSpinBox>(window, "speTamanho");
    auto *valores = child<QTableWidget>(window, "vlePree");
    auto *preview = child<QTextEdit>(window, "preview");
    auto *selecao = child<QLabel>(window, "lbSelecao");
    ASSERT_TRUE(campos && ordem && tamanho && valores && preview && selecao);
    // The list has twenty-one fields, and the preview starts as the mask of the default layout.
    ASSERT_EQ(campos->topLevelItemCount(), 21);
    EXPECT_EQ(preview->toPlainText(), TVQ9Layout::LayoutMask(LayoutRecord::Defaults()));

    // "C - Catraca": switched on by its check box, moved, its texts edited.
    campos->topLevelItem(1)->setCheckState(0, Qt::Checked);
    // Row 1 is "C - Catraca", checked just before it is selected.
    window.selectRow(1);
    EXPECT_FALSE(tamanho->isEnabled() && !tamanho->isReadOnly()) << "a text field's size is read only";
    ordem->setValue(55);
    ASSERT_EQ(valores->rowCount(), 2);
    // "CATRACA-LONGA" has 13 characters. The size follows it but stops at 10, and the saved text
    // is cut the same way, to "CATRACA-LO".
    valores->item(0, 1)->setText(QStringLiteral("CATRACA-LONGA"));
    EXPECT_EQ(tamanho->value(), 10) << "the size follows the longest text, cut to 10";
    // Position 55 is index 54, so mid(54) is the whole field with nothing after it.
    EXPECT_EQ(preview->toPlainText().mid(54), QStringLiteral("CCCCCCCCCC"));

    // The selection label counts 1-based positions.
    QTextCursor cursor = preview->textCursor();
    // Anchor at index 54 and cursor at 57 select indices 54 to 56: three characters, shown 1-based
    // as 55 to 57.
    cursor.setPosition(54);
    cursor.setPosition(57, QTextCursor::KeepAnchor);
    preview->setTextCursor(cursor);
    EXPECT_EQ(selecao->text(), QStringLiteral("Selecionados 3 caracteres, entre as posições 55 até 57"));

    // "M - Matrícula": its width is editable.
    window.selectRow(2);
    tamanho->setValue(8);
    ASSERT_TRUE(window.save());
    const TVQ9Layout::LoadResult saved = TVQ9Layout::LoadLayout(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ(QFileInfo(path).size(), 1681);
    EXPECT_TRUE(saved.layout.C.Ativo);
    EXPECT_EQ(saved.layout.C.Posicao, 55);
    EXPECT_EQ(saved.layout.C.Textos.at(0), QStringLiteral("CATRACA-LO"));
    EXPECT_EQ(saved.layout.M.Largura, 8);

    // Closing asks first; "No" closes without writing.
    window.selectRow(2);
    tamanho->setValue(5);
    // The answer is queued before reject because the close question is asked during it; "No"
    // leaves the saved width of 8 on disk.
    m_notifier.queueAnswer(q9::core::BoxButton::No);
    window.reject();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Salvar as alterações no layout antes de fechar?")});
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(TVQ9Layout::LoadLayout(path).layout.M.Largura, 8);
}

TEST_F(WindowTest, OutputConfigurationsSaveHonestlyAndRefuseLinkingWithoutALayout)
{
    if (IsSkipped())
        return;
    const int device = q9::test::insertBareDevice(dm(), QStringLiteral("Portaria"));
    // The first configuration points at a layout file that does not exist, which the list shows in
    // red; the second uses the fixture's file.
    const int broken = addConfig(QStringLiteral("Quebrada"), database().env().path(QStringLiteral("none.layQ9")));
    const int good = addConfig(QStringLiteral("Boa"), m_layout);
    OutputConfigStore store(dm());
    ui::TfrmArqSaida window(store, true);
    window.show();
    auto *list = child<QTreeWidget>(window, "lvSaida");
    auto *descricao = child<QLineEdit>(window, "eDescricao");
    auto *layout = child<QLineEdit>(window, "eLayout");
    auto *equip = child<QListWidget>(window, "chklEquip");
    auto *status = child<QLabel>(window, "status");
    ASSERT_TRUE(list && descricao && layout && equip && status);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->foreground(0).color(), QColor(Qt::red)) << "its layout file is missing";
    EXPECT_NE(list->topLevelItem(1)->foreground(0).color(), QColor(Qt::red));

    // Checking a device on the broken configuration marks unsaved changes, but salvar refuses,
    // shows the missing-layout message and links nothing.
    window.selectConfig(broken);
    ASSERT_EQ(equip->count(), 1);
    equip->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(status->text(), QStringLiteral("Existem alterações para salvar"));
    EXPECT_FALSE(window.salvar());
    EXPECT_EQ(boxTexts(),
              QStringList{QStringLiteral("O Arquivo de layout indicado nesta configuração não existe\rPor favor verifique")});
    EXPECT_NE(status->text(), QStringLiteral("Alterações salvas automáticamente"));
    EXPECT_TRUE(store.LinkedDevices(broken).value.isEmpty());

    window.selectConfig(good);
    descricao->clear();
    descricao->setFocus();
    // Typed as a keyboard would: accented letters come as text of their own.
    for (const QString &typed : {QStringLiteral("A"), QStringLiteral("ç"), QStringLiteral("ã"), QStringLiteral("o"),
                                 QStringLiteral(" "), QStringLiteral("1"), QStringLiteral("%"), QStringLiteral("'")})
        QTest::sendKeyEvent(QTest::Click, descricao, Qt::Key_unknown, typed, Qt::NoModifier);
    // Of the eight keys typed, the accented letters, the percent sign and the apostrophe are
    // dropped, leaving "Ao 1".
    EXPECT_EQ(descricao->text(), QStringLiteral("Ao 1")) << "only letters, digits and blanks are typed";
    equip->item(0)->setCheckState(Qt::Checked);
    // On the good configuration the save goes through, and both the new description and the device
    // link are stored.
    ASSERT_TRUE(window.salvar());
    EXPECT_EQ(status->text(), QStringLiteral("Alterações salvas automáticamente"));
    EXPECT_EQ(store.Load(good).value.Descricao, QStringLiteral("Ao 1"));
    EXPECT_EQ(store.LinkedDevices(good).value, QList<int>{device});
}

TEST_F(WindowTest, ExportWizardRunsOnAWorkerAndSaysWhenNothingWasWritten)
{
    if (IsSkipped())
        return;
    addConfig(QStringLiteral("Quebrada"), database().env().path(QStringLiteral("none.layQ9")));
    addConfig(QStringLiteral("Boa"), m_layout);
    // Three unexported, turned punches with flag 4, dated now.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(dm().ExecSQL(
            QStringLiteral("INSERT INTO KV22 (KV22_NR_EQUIP, KV22_BL_ISCATRACA, KV22_ST_MATRICULA, KV22_DT_REGISTRO, "
                           "KV22_BL_SAIDA, KV22_BL_LIBMASTER, KV22_BL_GIROU, KV22_BL_LIBFUNCAO, KV22_FL_FONTEENT, "
                           "KV22_BL_ACESSONEG, KV22_FL_TIPONEG, KV22_NR_FUNCAO, KV22_NR_FLAG, KV22_NR_CONTROLADOR, "
                           "KV22_BL_EXPORTADO) VALUES (1, 0, ?, ?, 0, 0, 1, 0, 1, 0, 4, 255, 4, 0, 0)"),
            {QString::number(i).rightJustified(20, u'0'), QDateTime::currentDateTime()}));
    }
    // The pool's single worker gets its own data module from the factory, so the export runs away
    // from the GUI thread on its own connection.
    q9::operations::OperationPool pool([this] { return database().newDataModule(); }, 1);
    OutputConfigStore store(dm());

    // Both runs check "not exported only". The first writes and marks the three punches; the
    // second finds none.
    for (int run = 0; run < 2; ++run) {
        ui::TfrmWizExportDBRegs wizard(store, pool, false);
        wizard.show();
        auto *config = child<QComboBox>(wizard, "cbxConfig");
        auto *avancar = child<QPushButton>(wizard, "btnAvancar");
        auto *aviso = child<QLabel>(wizard, "lbLayoutAviso");
        ASSERT_TRUE(config && avancar && aviso);
        wizard.avancar();
        config->setCurrentIndex(0);
        // Index 0 is the configuration with the missing layout, so Avançar stays disabled and a
        // warning shows until index 1 is chosen.
        EXPECT_FALSE(avancar->isEnabled()) << "a configuration without its layout file";
        EXPECT_FALSE(aviso->text().isEmpty());
        config->setCurrentIndex(1);
        EXPECT_TRUE(avancar->isEnabled());
        wizard.avancar();
        // This page's button reads "Concluir"; the next avancar starts the export.
        EXPECT_EQ(avancar->text(), QStringLiteral("Concluir"));
        child<QCheckBox>(wizard, "chkMostrar")->setChecked(false);
        child<QCheckBox>(wizard, "chkNaoExportados")->setChecked(true);
        QSignalSpy finished(&wizard, &ui::TfrmWizExportDBRegs::exportFinished);
        wizard.avancar();
        // While the export runs, the wizard reports exporting and Cancelar is disabled.
        EXPECT_TRUE(wizard.exporting());
        EXPECT_FALSE(child<QPushButton>(wizard, "btnCancelar")->isEnabled());
        // Waits up to 20 seconds for exportFinished; its first argument must be true and the
        // wizard must be closed.
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_TRUE(finished.first().first().toBool());
        EXPECT_FALSE(wizard.isVisible());
    }
    QFile out(m_output);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // One CRLF per punch of the first run.
    EXPECT_EQ(out.readAll().count("\r\n"), 3) << "the second run found nothing new";
    // One box across both runs: the second run's report that no file was made.
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Nenhum arquivo gerado")});
}

int main(int argc, char **argv)
{
    // The QApplication must exist before any widget is built.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
